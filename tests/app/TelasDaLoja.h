#pragma once
// A fresh database as the first start leaves it (the starter files of
// dados-iniciais offered after the login, the first user logged in) and
// what a person does on its screens: a file imported by the delimited
// dialog, a screen opened from the main window's menu, a header field or an
// item cell typed and left, the header saved by "Editar" > "Ok", the
// confirmation with its notices read.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include "app/dadosIniciais.h"
#include "app/frmImportador.h"
#include "base/TovQuery.h"
#include "platform/db/GridModel.h"
#include "base/forms/DBInsp.h"
#include "base/componentes/PesqEdit.h"
#include "base/menuEdicao.h"
#include "base/forms/frmPrincipal.h"
#include "commercial/central/frmCentral.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "finance/titles/frmMovFinFilho.h"
#include "app/modulos/RegistraModulos.h"
#include "base/componentes/TovEdit.h"
#include "base/forms/frmMsg_F12.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/partners/frmFCParceiro.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "finance/dmTGF.h"
#include "finance/settlement/frmBaixa.h"
#include "finance/settlement/frmPergDescPen.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"
#include "print/frmHTML.h"
#include "base/componentes/CalendarioEdit.h"
#include "fiscal/forms/frmEFD.h"
#include "fiscal/forms/frmGeracao.h"
#include "fiscal/forms/frmSintegra.h"
#include <QTextBrowser>
#include <QFontInfo>
#include <QRadioButton>
#include "base/rotinas.h"
#include "base/servicos/ArquivosPAF.h"
#include "platform/devices/EcfSimulado.h"
#include "platform/devices/GerenciadorTEFSimulado.h"
#include "platform/os/IniFile.h"
#include "platform/os/SettingsStore.h"
#include "pos/cash/forms/frmAbreCaixa.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/module/forms/frmChaveAplicativo.h"
#include "pos/tef/tef.h"
#include "tests/pos/PdvTeste.h"
#include "tests/app/ImportacaoTest.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Modal.h"
#include "tests/support/ErrosDoTeste.h"

namespace telasDaLoja {

using dvtest_pdv::EstacaoPdv;

inline dispositivos::TEcfSimulado& Simulador() { return dispositivos::TEcfSimulado::Padrao(); }

class TelasDaLojaTest : public JanelaImportadorTest {
 protected:
  void SetUp() override {
    JanelaImportadorTest::SetUp();
    iniciaisAntigo_ = qgetenv("DATAVARRO_DADOS_INICIAIS");
    qputenv("DATAVARRO_DADOS_INICIAIS",
            QDir::cleanPath(dvtest::PastaFixtures() + QStringLiteral("/../../dados-iniciais")).toUtf8());
    RegistraModulos(*dm);
    // The first user, as the first login writes him.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, NOMEUSUCPLT, INTERNO, CODGRUPO, BAIXAREC, BAIXADESP) "
                                   "VALUES (0, 'CAIXA', 'CAIXA', 'x', 0, 'S', 'S')"));
    dm->CodUsuLogado = 0;
  }
  void TearDown() override {
    if (estacao) DesfazEstacaoDoCaixa();
    resumo.reset();
    if (ExisteFuncoesImpressao()) delete &FuncoesImpressao();
    delete dmNFE.data();
    RegistroDmNumeracao::Registra({});
    est.reset();
    if (iniciaisAntigo_.isEmpty()) qunsetenv("DATAVARRO_DADOS_INICIAIS");
    else qputenv("DATAVARRO_DADOS_INICIAIS", iniciaisAntigo_);
    JanelaImportadorTest::TearDown();
  }
  QVariant V(const QString& sql) { return dm->dba.SelectValue(sql); }
  num::Decimal D(const QString& sql) { return num::Decimal::De(V(sql).toDouble()).ArredondaLonge(2); }

  // A person's own file imported by the delimited dialog, its columns in
  // the order of the file.
  void ImportaArquivo(const QString& tabela, const QString& nome, const QStringList& colunas, const QStringList& linhas) {
    TfrmImpArqDelim d;
    d.ArquivoOrigem = Arquivo(nome, linhas);
    d.TabelaDestino = tabela;
    d.Delimitador = QStringLiteral(";");
    d.FormShow();
    for (int i = 0; i < colunas.size(); ++i) Mapeia(d, colunas[i], QStringLiteral("POSICAO"), i + 1);
    Foto(d, qPrintable(QStringLiteral("primeira_venda_importa_%1.png").arg(tabela)));
    d.btnOKClick();
    ASSERT_TRUE(QFileInfo::exists(pasta.filePath(QStringLiteral("$") + nome)))
        << nome.toStdString() << " " << Mensagens().join(QLatin1Char('|')).toStdString() << " "
        << Log().join(QLatin1Char('|')).right(600).toStdString();
  }

  // The main window's menu entry of a screen, chosen; the window it opened.
  QMdiSubWindow* AbreDoMenu(TfrmPrincipal& principal, const QString& classe) {
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString() == classe) {
        a->trigger();
        QApplication::processEvents();
        return principal.mdiArea->activeSubWindow();
      }
    return nullptr;
  }
  // The screen of a menu entry, opened, as its class.
  template <class T>
  T* AbreTela(TfrmPrincipal& principal, const char* classe) {
    QMdiSubWindow* janela = AbreDoMenu(principal, QLatin1String(classe));
    return janela ? qobject_cast<T*>(janela->widget()) : nullptr;
  }
  // The header's "Imprimir boleto/duplicata...", from its menu as opened.
  void ImprimeBoleto(TfrmResumo& cab) {
    script.script.shown.clear();
    emit cab.popProp->aboutToShow();
    QAction* boleto = cab.Entrada(QStringLiteral("Imprimir boleto/duplicata..."));
    ASSERT_NE(boleto, nullptr);
    boleto->trigger();
    QApplication::processEvents();
  }
  // Its frame in the main window closed.
  static void FechaTela(QWidget& tela) {
    if (auto* janela = qobject_cast<QMdiSubWindow*>(tela.parentWidget())) janela->close();
  }
  // A line of a file that starts with one text and holds another.
  static bool TemLinha(const QString& arquivo, const QString& inicio, const QString& contem) {
    for (const QString& l : arquivo.split(QStringLiteral("\r\n")))
      if (l.startsWith(inicio) && l.contains(contem)) return true;
    return false;
  }
  // A field typed in its row of the header's panel and left.
  // (In the header's panel, or in the one given: its totals.)
  static void DigitaCampo(TfrmResumo& cab, const char* campo, const QString& texto, TDBInspector* painel = nullptr) {
    SCOPED_TRACE(campo);
    TDBLine* linha = (painel ? painel : cab.dbiCab)->Lines().LinhaPorCampo(QLatin1String(campo));
    ASSERT_NE(linha, nullptr);
    auto* editor = qobject_cast<QLineEdit*>(linha->Editor());
    if (auto* duplo = qobject_cast<TPesqDuplo*>(linha->Editor())) editor = duplo->EditChave();
    ASSERT_NE(editor, nullptr) << (linha->Editor() ? linha->Editor()->metaObject()->className() : "sem editor");
    ASSERT_TRUE(editor->isEnabled() && !editor->isReadOnly());
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, texto);
    if (auto* t = qobject_cast<TTovDBEdit*>(editor)) t->Sair();
    QApplication::processEvents();
  }
  // A cell of the item row typed in its editor and left with Tab.
  static void DigitaCelula(TfrmNotaItensGrade& grade, const char* campo, const QString& texto) {
    SCOPED_TRACE(campo);
    int coluna = -1;
    for (int c = 0; c < grade.modelo->columnCount(); ++c)
      if (grade.modelo->FieldAt(c)->FieldName() == QLatin1String(campo)) coluna = c;
    ASSERT_GE(coluna, 0);
    const QModelIndex celula = grade.modelo->index(grade.gri1->currentIndex().row(), coluna);
    grade.gri1->setCurrentIndex(celula);
    grade.gri1->edit(celula);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor && grade.gri1->viewport()->isAncestorOf(editor));
    editor->selectAll();
    QTest::keyClicks(editor, texto);
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
  }
  // An item row typed as a person types it: Insert, the product, Tab, the
  // quantity, Tab, the unit price, Tab; Down stores the row.
  static void DigitaItem(TfrmNotaItensGrade& grade, const QString& produto, const QString& quantidade,
                         const QString& preco) {
    grade.gri1->setFocus();
    QTest::keyClick(grade.gri1, Qt::Key_Insert);
    DigitaCelula(grade, "CODPROD", produto);
    if (::testing::Test::HasFatalFailure()) return;
    QTest::keyClicks(QApplication::focusWidget(), quantidade);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), preco);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    grade.gri1->setFocus();
    QTest::keyClick(grade.gri1, Qt::Key_Down);
    QApplication::processEvents();
  }
  // The header's save: "Editar" > "Ok" in the main window's menu.
  static QAction* MenuEditar(TfrmPrincipal& principal) {
    for (QAction* m : principal.menuBar()->actions())
      if (m->menu() && m->text().remove(QLatin1Char('&')) == QStringLiteral("Editar")) return m;
    return nullptr;
  }
  static QAction* EditarOk(TfrmPrincipal& principal) {
    if (QAction* m = MenuEditar(principal))
      for (QAction* a : m->menu()->actions())
        if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Ok")) return a;
    return nullptr;
  }
  // "Confirmar" with the confirmation's F12 notices read and closed as a
  // person does; the notices seen.
  static QStringList Confirma(TfrmResumo& cab) {
    QStringList avisos;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
      QWidget* m = QApplication::activeModalWidget();
      if (!m) return;
      if (auto* j = qobject_cast<TfrmMsg_F12*>(m)) {
        avisos << j->lblMensagem->text();
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QCoreApplication::sendEvent(j, &tecla);
        return;
      }
      avisos << m->windowTitle();
      m->close();
    });
    vigia.start(50);
    cab.btnConfirmar->click();
    vigia.stop();
    return avisos;
  }
  // The main window of the logged-in user at 1366x768, with the sales
  // engine a session has.
  TfrmPrincipal* Principal(TfrmImportador& janela) {
    est = std::make_unique<TDmEstComercial>(*dm);
    CarregarParamComerciais(true);
    if (!RegistroDmNumeracao::Registrado()) RegistraDmNumeracaoMotor(*dm);
    DmNumeracao();
    TfrmPrincipal* principal = janela.AbreJanelaPrincipal();
    if (!principal) return nullptr;
    principal->resize(1366, 768);
    principal->show();
    QApplication::setActiveWindow(principal);
    QApplication::processEvents();
    return principal;
  }

  // The counter's station: the simulated printer (a detail-tape printer
  // that cuts its lines, programmed with 18 % and 7 %, cash and card), the
  // simulated card manager on its file exchange; no passphrase yet.
  void PreparaEstacaoDoCaixa() {
    estacao = std::make_unique<EstacaoPdv>(pasta.path());
    QFile::remove(pasta.filePath(QStringLiteral("paf-chave.txt")));
    QDir().mkpath(pasta.filePath(QStringLiteral("ecf")));
    os::IniMemory ini(pasta.filePath(QStringLiteral("ecf/BEMAFI32.INI")));
    ini.WriteString(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), pasta.filePath(QStringLiteral("ecf")));
    ini.Save();
    Simulador().Aliquotas = {QStringLiteral("T1800"), QStringLiteral("T0700")};
    Simulador().Formas = {{QStringLiteral("Dinheiro"), false, {}}, {QStringLiteral("Cartao"), true, {}}};
    Simulador().Trunca = true;
    const QString req = pasta.filePath(QStringLiteral("visa/req")), resp = pasta.filePath(QStringLiteral("visa/resp"));
    QDir().mkpath(req);
    QDir().mkpath(resp);
    os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirReqVisa"), req);
    os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirRespVisa"), resp);
    os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"), QStringLiteral("S"));
    auto& gerenciador = dispositivos::TGerenciadorTEFSimulado::Padrao();
    gerenciador.Limpa();
    dispositivos::TGerenciadorTEFSimulado::Roteiro roteiro;
    roteiro.parcelas = 1;
    roteiro.nsu = QStringLiteral("445566778899");
    gerenciador.Roteiros = {roteiro};
    // The developer's data file the installation puts in the point of
    // sale's folder, scrambled with the installation's numbers.
    QStringList desenvolvedora;
    for (const char* t : {"33444555000166", "987654", "4321", "DESENVOLVEDORA DE TESTE LTDA", "DATAVARRO PDV", "1.0",
                          "0123456789abcdef0123456789abcdef"})
      desenvolvedora << EmbaralhaTexto(QString::fromLatin1(t), 24719, 52845, 11719) << QStringLiteral(" ");
    os::WriteTextLines(pasta.filePath(QStringLiteral("ArqDesenvolvedora.txt")), desenvolvedora);
  }
  void DesfazEstacaoDoCaixa() {
    for (const char* v : {"DirReqVisa", "DirRespVisa", "Simulador"})
      os::SettingsStore::DeleteValue(tef::kSecao, QLatin1String(v));
    dispositivos::TGerenciadorTEFSimulado::Padrao().Limpa();
    TdmEcfVexPDV::PedeSenhaChave() = {};
    RegistraDmEcfVex({});
    estacao.reset();
  }
  // The station's printer record, imported from the shop's own file.
  void ImportaImpressoraDoCaixa() {
    ImportaArquivo(QStringLiteral("TGFMAQ"), QStringLiteral("impressoras.txt"),
                   {"CODMAQ", "NROSERIE", "CODEMP", "NROCAIXA", "MODDOC", "FUSOHORARIO", "VLRGRANDETOTAL", "CUPOMABERTO"},
                   {QStringLiteral("1;") + EstacaoPdv::kSerie + QStringLiteral(";1;3;2D;0;0;N")});
  }
  // "Ponto de Venda" > "Abertura de Caixa" on "CAIXA PDV" (account 2): the
  // first start of the point of sale asks for the new key's passphrase,
  // the register opens on the station's printer and shows its information.
  // The register's number (0 when it did not open).
  int AbreCaixaNaTela(TfrmPrincipal& principal, const QString& foto) {
    int chaves = 0;
    auto chave = dvtest::QuandoModal<TfrmChaveAplicativo>([&](TfrmChaveAplicativo& j) {
      ++chaves;
      j.ediSenha->setText(QStringLiteral("senha do caixa 1"));
      j.ediConfirma->setText(QStringLiteral("senha do caixa 1"));
      Foto(j, qPrintable(foto + QStringLiteral("_01_chave_do_aplicativo.png")));
      j.btnOKClick();
    });
    int informacoes = 0;
    auto informaCaixa = dvtest::QuandoModal<TfrmMostrarCaixa>([&](TfrmMostrarCaixa& j) {
      ++informacoes;
      Foto(j, qPrintable(foto + QStringLiteral("_02_informacoes_do_caixa.png")));
      j.btnOK->click();
    });
    auto* abre = AbreTela<TfrmAbreCaixa>(principal, "TfrmAbreCaixa");
    if (!abre) {
      ADD_FAILURE() << "sem Abertura de Caixa";
      return 0;
    }
    abre->pesConta->SetText(QStringLiteral("2"));
    QApplication::processEvents();
    Foto(principal, qPrintable(foto + QStringLiteral("_02_abertura.png")));
    EXPECT_EQ(dvtest::MensagemDe([&] { abre->btnOKClick(); }), QString()) << Mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_GT(dm->CaixaAberto, 0) << Mensagens().join(QLatin1Char('|')).toStdString();
    const int caixa = dm->CaixaAberto;
    EXPECT_EQ(chaves, 1);
    EXPECT_EQ(informacoes, 1);
    EXPECT_EQ(V(QStringLiteral("SELECT CODMAQ FROM TGFCAI WHERE NUCAIXA = %1").arg(caixa)).toInt(), 1);
    return caixa;
  }

  std::unique_ptr<TDmEstComercial> est;
  std::unique_ptr<TfrmResumo> resumo;
  std::unique_ptr<EstacaoPdv> estacao;

 private:
  QByteArray iniciaisAntigo_;
};

}  // namespace telasDaLoja
