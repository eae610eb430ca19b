// The fiscal-file windows of the point of sale, opened from the main
// window's menu ("Ponto de Venda" > "PAF-ECF") as an operator meets them.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "base/componentes/CalendarioEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/forms/intervalos.h"
#include "base/rotinas.h"
#include "base/security/modeloMenu.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "pos/drivers/ecf.h"
#include "pos/module/dmEcfPonto.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/paf/dmArquivoMovimento.h"
#include "pos/paf/dmReducaoZ.h"
#include "pos/paf/forms/frmComplementoECF.h"
#include "pos/paf/forms/frmGeraArquivoMovto.h"
#include "pos/paf/forms/frmGeraReg60.h"
#include "pos/paf/forms/frmImpFisMemoria.h"
#include "pos/paf/forms/frmLeituraMFD.h"
#include "pos/paf/forms/telasPAF.h"
#include "tests/base/DmTSITest.h"
#include "tests/pos/PdvTeste.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Menu.h"

namespace telasPAF_test {

using dvtest::MensagemDe;
using dvtest_pdv::EstacaoPdv;

// One simulator serves the whole process. Tests feed it readings and inspect its recorded calls,
// so they clear Chamadas before the action they want to observe.
dispositivos::TEcfSimulado& Simulador() { return dispositivos::TEcfSimulado::Padrao(); }

// Gives each test a station with a registered printer, a company with valid data, and a menu model
// filled with the fiscal windows. Dialogs are either built directly and driven through their
// handlers, or opened through the main window. TearDown undoes the registrations that live outside
// the fixture.
class PafTelas : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    ASSERT_TRUE(pasta.isValid());
    estacao = std::make_unique<EstacaoPdv>(pasta.path());
    pos::RegistraModuloEcf();
    dm->UsaECF = true;
    EstacaoPdv::Cadastra(dm->dba);
    Sql(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', CEP = '88000100' WHERE CODEMP = 1"));
    // The coupon model of the user names the company.
    Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA) VALUES (500, 1, 10, "
                       "'2026-01-01 00:00:00', 3)"));
    // The parameter points at note 500 inserted just above, whose CODEMP leads to company 1.
    // Change the two together.
    Sql(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 500 WHERE CHAVE = 'MODELOCUPOM'"));
    paf::RegistraTelasPAF(modelo);
  }
  void TearDown() override {
    // The window classes sit in a registry that outlives the fixture. These are the same seven
    // names that the menu test opens, so a window added there belongs here too.
    for (const char* c : {"TfrmGeraArquivoMovto", "TfrmImpFisMemoria", "TfrmLeituraMFD", "TfrmMFD", "TfrmGeraCAT52",
                          "TfrmComplementoECF", "TfrmGeraReg60"})
      ui::RemoveClasse(QString::fromLatin1(c));
    // Empty registrations take the place of the station's modules, so that a later test does not
    // find modules tied to a station already released. This comes before the reset of the station
    // and the base teardown.
    RegistraDmEcfVex({});
    RegistroDmPAF::Registra({});
    RegistroDmReducaoZ::Registra({});
    estacao.reset();
    DmTSITest::TearDown();
  }
  void Sql(const QString& s) { dm->dba.ExecSQL(s); }
  QVariant Valor(const QString& s) { return dm->dba.SelectValue(s); }
  QWidget* AbreDoMenu(TfrmPrincipal& principal, const QString& classe) { return dvtest::AbreDoMenu(principal, classe); }
  TModeloMenu modelo;
  QTemporaryDir pasta;
  std::unique_ptr<EstacaoPdv> estacao;
};

// The fiscal files find the station's module through the registered
// interface; a station whose point of sale is the printer module alone
// (without the database's) is refused before its printer is addressed.
TEST_P(PafTelas, ModuloDaEstacaoPelaInterface) {
  // Replaces the registration made in SetUp. PegaDmEcf still returns a module, which shows that
  // the refusal comes from DriverPDV and not from a missing module.
  pos::RegistraModuloEcfSemBanco();
  ASSERT_NE(dm->PegaDmEcf(), nullptr);
  EXPECT_EQ(MensagemDe([] { paf::DriverPDV(); }), QStringLiteral("O ponto de venda desta estação não usa a impressora fiscal."));
}

TEST_P(PafTelas, JanelasAbertasDoMenu) {
  // Five access codes cover the seven windows, so a code may stand for more than one class. Here
  // each code has to lead to at least one.
  for (int codigo : {20142, 20143, 20144, 20145, 20146}) EXPECT_FALSE(modelo.ClassesDoCodigo(codigo).isEmpty()) << codigo;
  ASSERT_NE(dm->PegaDmEcf(), nullptr);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  const struct {
    const char* classe;
    const char* titulo;
    const char* foto;
  } telas[] = {
      {"TfrmGeraArquivoMovto", "Geração do Arquivo de Movimentos", "paf_arquivo_movimentos.png"},
      {"TfrmImpFisMemoria", "Memória Fiscal", "paf_memoria_fiscal.png"},
      {"TfrmLeituraMFD", "Leitura MFD", "paf_leitura_mfd.png"},
      {"TfrmMFD", "Download MFD", "paf_download_mfd.png"},
      {"TfrmGeraCAT52", "Gera arquivos MFD COTEPE 17/04", "paf_mfd_cotepe.png"},
      {"TfrmComplementoECF", "Digitação de Dados Complementares ECF", "paf_complemento_ecf.png"},
      {"TfrmGeraReg60", "Arquivo Sintegra Tipo 60", "paf_registros_60.png"},
  };
  for (const auto& t : telas) {
    QWidget* w = AbreDoMenu(principal, QString::fromLatin1(t.classe));
    ASSERT_NE(w, nullptr) << t.classe;
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(t.titulo));
    dvtest::Foto(principal, t.foto);
    // Closes the window after its picture is taken and lets pending events run, so that the next
    // picture does not show the previous window.
    principal.mdiArea->closeAllSubWindows();
    QApplication::processEvents();
  }
}

// The movement file's dialog: its checks, the file of the chosen printer,
// and a generation stopped before any file is written.
TEST_P(PafTelas, ArquivoDeMovimentosPeloDialogo) {
  // The single printer comes from the registration in SetUp, and the dialog has it selected on
  // opening: CodMaquina answers 1 with nothing chosen by the test.
  TfrmGeraArquivoMovto d;
  ASSERT_EQ(d.pesqImpressora->count(), 1);
  EXPECT_EQ(d.CodMaquina(), 1);
  // MensagemDe returns the text of the exception raised by the call, or an empty string when there
  // is none. Without the developer's file in the folder the generation stops at once.
  EXPECT_EQ(MensagemDe([&] { d.GerarArquivo(QStringLiteral("MF"), true); }),
            QStringLiteral("O arquivo \"ArqDesenvolvedora.txt\" que contem os dados\nda desenvolvedora para geração do "
                           "arquivo com as informações\nda reduçãoZ, não foi encontrado na pasta do Vendilo."));
  QStringList dev;
  // Each value goes through EmbaralhaTexto separately, so the file keeps one value per line, in
  // this order.
  for (const char* t : {"1", "2", "3", "DEV", "APP", "1.0", "MD5"}) dev << EmbaralhaTexto(QString::fromLatin1(t), 24719, 52845, 11719);
  os::WriteTextLines(pasta.filePath(QStringLiteral("ArqDesenvolvedora.txt")), dev);
  // The range is one day backwards, 6 to 5 March. Now that the developer's file exists, the date
  // check is the one that stops the generation.
  d.calDataInicial->SetValue(os::FromQDate(QDate(2011, 3, 6)));
  d.calDataFinal->SetValue(os::FromQDate(QDate(2011, 3, 5)));
  EXPECT_EQ(MensagemDe([&] { d.GerarArquivo(QStringLiteral("MF"), true); }),
            QStringLiteral("A data inicial deve ser menor ou igual a data final"));
  d.calDataInicial->SetValue(os::FromQDate(QDate(2011, 3, 1)));
  d.calDataFinal->SetValue(os::FromQDate(QDate(2011, 3, 31)));
  // Enough documents for the generation to report progress at least once, without which neither
  // stop could be tested. They also give the line count checked at the end.
  for (int i = 1; i <= 120; ++i)
    Sql(QStringLiteral("INSERT INTO TGFDEE (NUDOCECF, CODMAQ, NUMCOODOC, TIPDOC, DTEMISSAO) VALUES (%1, 1, %1, 'RG', "
                       "'2011-03-05')")
            .arg(i));
  // Stopped at the first progress report: no file.
  int relatos = 0;
  {
    paf::TArquivoMovimento a(*dm);
    // The generator is used without the dialog: the signing step is replaced by one that does
    // nothing, and the progress callback answers false, which asks it to stop.
    a.Pasta = pasta.path();
    a.Assina = [](const QString&) {};
    a.Progresso = [&](int) {
      ++relatos;
      return false;
    };
    EXPECT_EQ(MensagemDe([&] { a.Gera(1, QDate(2011, 3, 1), QDate(2011, 3, 31), QDate(2011, 3, 31)); }),
              QStringLiteral("Geração do arquivo interrompida pelo usuário."));
  }
  // After the first false no further report comes, and the interruption reaches the caller as an
  // exception.
  EXPECT_EQ(relatos, 1);
  EXPECT_TRUE(QDir(pasta.path()).entryList({QStringLiteral("000000*")}).isEmpty());
  // The same through the dialog: "Parar" pressed while it writes.
  QTimer::singleShot(0, d.btnParar, &QPushButton::click);
  EXPECT_EQ(MensagemDe([&] { d.GerarArquivo(QStringLiteral("MF"), true); }),
            QStringLiteral("Geração do arquivo interrompida pelo usuário."));
  // The button is disabled again even though the generation ended in an exception.
  EXPECT_FALSE(d.btnParar->isEnabled());
  EXPECT_TRUE(QDir(pasta.path()).entryList({QStringLiteral("000000*")}).isEmpty());
  // The same dialog now runs to the end, so the earlier stop must not stay set for the next
  // generation.
  const QString arquivo = d.GerarArquivo(QStringLiteral("MF"), true);
  EXPECT_TRUE(arquivo.endsWith(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".TXT")));
  const QStringList linhas = os::ReadTextLines(arquivo);
  // The 120 documents and two further lines, the last being the EAD signature.
  EXPECT_EQ(linhas.size(), 122);
  EXPECT_TRUE(linhas.last().startsWith(QStringLiteral("EAD")));
  EXPECT_TRUE(script.script.Texts().last().startsWith(QStringLiteral("Geração do arquivo concluída.\r\r")));
  // Requested again on the same day: the same name, the file replaced.
  EXPECT_EQ(d.GerarArquivo(QStringLiteral("MF"), true), arquivo);
  // Still 122 and not 244: the second run replaces the content instead of adding to it.
  EXPECT_EQ(os::ReadTextLines(arquivo).size(), 122);
}

// The fiscal-memory dialog's modes and checks.
TEST_P(PafTelas, MemoriaFiscalModosEChecagens) {
  ASSERT_NE(dm->PegaDmEcf(), nullptr);
  TfrmImpFisMemoria d;
  d.Pasta = pasta.path();
  // This type locks the choice of kind and leaves the first kind checked, so OK can be pressed
  // with no further input.
  d.DefineTipo(u'R');
  EXPECT_FALSE(d.rgTipo->isEnabled());
  EXPECT_TRUE(d.tipo1->isChecked());
  Simulador().Chamadas.clear();
  d.btnOKClick();
  // The names are joined into one string because a list's contains would need a whole entry to
  // match, not part of one.
  EXPECT_TRUE(Simulador().NomesChamados().join(QLatin1Char(' ')).contains(QStringLiteral("LeituraMemoriaFiscalData")));
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Impressão da memória fiscal concluída."));

  TfrmImpFisMemoria c;
  c.DefineModo(u'C');
  EXPECT_EQ(c.tipo1->text(), QStringLiteral("Completa"));
  EXPECT_EQ(c.tipo2->text(), QStringLiteral("Ato Cotepe 17/04"));
  // The first kind leaves the output free, with the printer as default. The second forces the file
  // and locks the group, and going back to the first has to unlock it again.
  c.tipo1->click();
  EXPECT_TRUE(c.rgSaida->isEnabled());
  EXPECT_TRUE(c.saidaImpressora->isChecked());
  c.tipo2->click();
  EXPECT_TRUE(c.saidaArquivo->isChecked());
  EXPECT_FALSE(c.rgSaida->isEnabled());
  c.tipo1->click();
  EXPECT_TRUE(c.rgSaida->isEnabled());

  c.radMemoriaReducao->setChecked(true);
  EXPECT_EQ(c.lblInicial->text(), QStringLiteral("Redução Inicial"));
  const struct {
    const char* inicial;
    const char* final_;
    const char* mensagem;
  } casos[] = {{"1a", "3", "Digite números indicando o intervalo de reduções"},
               {"", "3", "Digite números indicando o intervalo de reduções"},
               {"5", "3", "O número da redução inicial deve ser menor ou igual ao da redução final"},
               {"3", "3", ""}};
  for (const auto& k : casos) {
    c.ediReducaoInicial->setText(QString::fromLatin1(k.inicial));
    c.ediReducaoFinal->setText(QString::fromLatin1(k.final_));
    EXPECT_EQ(MensagemDe([&] { c.ValidaDados(); }), QString::fromUtf8(k.mensagem)) << k.inicial;
  }
  // The reading written to a signed file, replaced by a second run.
  c.Pasta = pasta.path();
  c.saidaArquivo->setChecked(true);
  Simulador().LeituraMemoriaFiscal = QStringLiteral("LEITURA DA MEMORIA FISCAL\r\nREDUCAO 3");
  const QString arquivo = pasta.filePath(QStringLiteral("LMFCompleta_Redução.txt"));
  // The two lines of the reading plus the signature make three. The second run must give three
  // again, which shows that the file is replaced and signed once.
  for (int vez = 0; vez < 2; ++vez) {
    c.btnOKClick();
    EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Emissão de memória fiscal concluída.\nArquivo gravado: ") + arquivo);
    const QStringList linhas = os::ReadTextLines(arquivo);
    ASSERT_EQ(linhas.size(), 3);
    EXPECT_TRUE(linhas.last().startsWith(QStringLiteral("EAD")));
  }
  // Switching to dates changes which fields are checked: the reduction numbers are still valid,
  // and the reversed dates are refused.
  c.radMemoriaData->setChecked(true);
  c.calDataInicial->SetValue(os::FromQDate(QDate(2011, 3, 6)));
  c.calDataFinal->SetValue(os::FromQDate(QDate(2011, 3, 5)));
  EXPECT_EQ(MensagemDe([&] { c.ValidaDados(); }), QStringLiteral("A data inicial deve ser menor ou igual a data final"));
}

// The detail-memory dialogs: the counter range, typing in it, the brand
// that has no file of the tax authority's layout, and the download.
TEST_P(PafTelas, MFDIntervalosEMarca) {
  ASSERT_NE(dm->PegaDmEcf(), nullptr);
  TfrmLeituraMFD d;
  d.radCOO->setChecked(true);
  // Visibility is asked relative to the dialog because the dialog itself is not shown, and a plain
  // isVisible would be false either way.
  EXPECT_FALSE(d.cmpIntervalo->isVisibleTo(&d));
  // Sent as keystrokes so that the field's key handling runs, which setText would skip. The letter
  // is dropped, while Backspace still has to get through the filter.
  QTest::keyClicks(d.ediCooIni, QStringLiteral("1a2"));
  EXPECT_EQ(d.ediCooIni->text(), QStringLiteral("12"));
  QTest::keyClick(d.ediCooIni, Qt::Key_Backspace);
  EXPECT_EQ(d.ediCooIni->text(), QStringLiteral("1"));
  const struct {
    const char* ini;
    const char* fim;
    const char* mensagem;
  } casos[] = {{"", "5", "COO Inicial e Final devem ser informados."},
               {"7", "5", "COO Final deve ser maior ou igual ao COO Inicial."},
               {"5", "5", ""}};
  // Both counters are required and the final one may equal the initial one. The last case passes
  // with 5 to 5.
  for (const auto& k : casos) {
    d.ediCooIni->setText(QString::fromLatin1(k.ini));
    d.ediCooFim->setText(QString::fromLatin1(k.fim));
    EXPECT_EQ(MensagemDe([&] { d.ValidaIntervalo(); }), QString::fromUtf8(k.mensagem)) << k.ini;
  }
  // The refusal depends on the pair of brand and kind: brand 6 fails for Cotepe and passes for
  // Espelho, and brand 1 passes for Cotepe.
  EXPECT_EQ(MensagemDe([] { TfrmMFD::RecusaMarca(6, TfrmMFD::Cotepe); }),
            QStringLiteral("Função não suportada pelo modelo de ECF utilizado"));
  EXPECT_EQ(MensagemDe([] { TfrmMFD::RecusaMarca(6, TfrmMFD::Espelho); }), QString());
  EXPECT_EQ(MensagemDe([] { TfrmMFD::RecusaMarca(1, TfrmMFD::Cotepe); }), QString());

  // The plain download downloads before it says so.
  TfrmMFD baixa;
  // The calls are cleared so that DownloadMFD can come only from this click. The success message
  // alone would not prove that the printer was addressed.
  Simulador().Chamadas.clear();
  baixa.btnOKClick();
  EXPECT_TRUE(Simulador().NomesChamados().join(QLatin1Char(' ')).contains(QStringLiteral("DownloadMFD")));
  EXPECT_TRUE(script.script.Texts().last().endsWith(QStringLiteral("DOWNLOAD.MFD foi gerado com sucesso.")));
}

// Completing a Z reduction: the range must hold rows; a change is written
// with its audit row and a fresh digest, in a transaction of its own.
TEST_P(PafTelas, ComplementoDaReducaoZ) {
  TfrmComplementoECF d;
  // The table has no reductions yet, so the range 1 to 5 finds nothing and is refused instead of
  // opening an empty grid.
  EXPECT_EQ(MensagemDe([&] { d.Carrega(1, 5, 1, 1); }),
            QStringLiteral("Não foram encontrados registros no intervalo (1 à 5)"));
  // Reduction 3 lies inside the range. The digest 'x' is a placeholder that Grava has to replace,
  // and 40 is the key under which the audit rows are looked up.
  Sql(QStringLiteral("INSERT INTO TGFECF (NUECF, CODEMP, CODMAQ, CONTZ, CONTREINICIO, DTMOV, CONTINI, CONTFIM, TOTINI, "
                     "TOTFIM, MD5PAF) VALUES (40, 1, 1, 3, 1, '2011-03-05', 0, 0, 0, 0, 'x')"));
  d.Carrega(1, 5, 1, 1);
  ASSERT_EQ(d.grdECF->rowCount(), 1);
  EXPECT_FALSE(d.grdECF->item(0, 5)->flags() & Qt::ItemIsEditable);
  // Column 1 feeds CONTINI and column 4 feeds TOTFIM. The amount is typed in the Brazilian form,
  // so 1.234,50 must be stored as 1234.5.
  d.grdECF->item(0, 1)->setText(QStringLiteral("100"));
  d.grdECF->item(0, 4)->setText(QStringLiteral("1.234,50"));
  {
    // Grava runs inside an outer transaction that is then undone, so the row goes back to 0. The
    // next Grava must still return 2: the grid may not take its cells as saved just because the
    // first call succeeded.
    db::Transaction t(dm->dba);
    EXPECT_EQ(d.Grava(), 2);
    t.Rollback();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTINI FROM TGFECF")).toInt(), 0);
  EXPECT_EQ(d.Grava(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTINI FROM TGFECF")).toInt(), 100);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT TOTFIM FROM TGFECF")).toDouble(), 1234.5);
  // The stored digest has to equal one computed now from the saved row, so it must be taken over
  // the new values.
  EXPECT_EQ(Valor(QStringLiteral("SELECT MD5PAF FROM TGFECF")).toString(), paf::MD5ReducaoZ(dm->dba, 40));
  // One audit row per changed field, two in all. The attempt rolled back leaves none, or there
  // would be four. CONTEUDO keeps the value from before the change.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIALT WHERE NOMETAB = 'TGFECF' AND CHAVE = '40'")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTEUDO FROM TSIALT WHERE CAMPO = 'CONTINI'")).toString(), QStringLiteral("0"));
}

// The type-60 dialog: its file name, the company's CEP, and an import that
// reports every day and opens the completion for the imported range.
TEST_P(PafTelas, Registros60ImportadosPeloDialogo) {
  TfrmGeraReg60 d;
  d.seMes->setValue(3);
  d.seAno->setValue(11);
  d.gruTipoMemoriaExit();
  EXPECT_EQ(d.ediNome->text(), QStringLiteral("Registro60-03-11.txt"));
  // Only the last two digits of the year enter the name: 11 gives 11 and 2031 gives 31.
  d.seAno->setValue(2031);
  d.gruTipoMemoriaExit();
  EXPECT_EQ(d.ediNome->text(), QStringLiteral("Registro60-03-31.txt"));

  d.origemArquivo->setChecked(true);
  EXPECT_FALSE(d.seMes->isEnabled());
  // The two fixtures go together into a folder of their own, the type-60 file beside the day's
  // electronic file. The latter's extension carries the date 05/03/2011: 5 for the day, 3 for the
  // month and B for year 11.
  const QString pastaImp = pasta.filePath(QStringLiteral("imp"));
  QDir().mkpath(pastaImp);
  const QString arquivo = QDir(pastaImp).filePath(QStringLiteral("r60.txt"));
  QFile::copy(dvtest_pdv::Fixture("paf/reducao_60.txt"), arquivo);
  QFile::copy(dvtest_pdv::Fixture("paf/reducao_eletronico.txt"), QDir(pastaImp).filePath(QStringLiteral("BEX01121.53B")));
  // Stands in for the file dialog's answer. The full path goes in and the name field keeps just
  // the file name.
  d.ediNomeAfterDialog(arquivo);
  EXPECT_EQ(d.ediNome->text(), QStringLiteral("r60.txt"));
  // The CEP is emptied to reach the refusal and restored before the real import, which would
  // otherwise stop at the same check.
  Sql(QStringLiteral("UPDATE TSIEMP SET CEP = '' WHERE CODEMP = 1"));
  EXPECT_EQ(MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("O CEP informado da empresa (1) é inválido!"));
  Sql(QStringLiteral("UPDATE TSIEMP SET CEP = '88000100' WHERE CODEMP = 1"));
  QList<int> faixa;
  // Replaces the opening of the completion window and records its arguments: first and last
  // reduction, machine and company. The import holds one day, reduction 12, so the range is 12 to
  // 12.
  d.AbreComplemento = [&](int i, int f, int maq, int emp) { faixa = {i, f, maq, emp}; };
  d.btnOKClick();
  EXPECT_EQ(faixa, (QList<int>{12, 12, 1, 1}));
  EXPECT_EQ(script.script.Texts().last(),
            QStringLiteral("Importação efetuada com sucesso!\r\n\r\n05/03/2011 (Redução Z 12): importado"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFECF")).toInt(), 1);
}

// From the printer: a Bematech without detail memory gives its day lines,
// written as the month's type-60 records; each day's electronic file is
// asked of the printer unless one written after that day exists.
TEST_P(PafTelas, Registros60DaImpressora) {
  ASSERT_NE(dm->PegaDmEcf(), nullptr);
  TEcf& driver = paf::DriverPDV();
  // The path tested here needs a driver without detail memory; with one, the records would come
  // from elsewhere.
  ASSERT_FALSE(driver.Mfd);
  Simulador().Registros60 = os::FromCp1252([] {
    QFile f(dvtest_pdv::Fixture("paf/dados_sintegra.txt"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }());
  // The file for 5 March is created in advance under the driver's own name for it. It is written
  // at the time of the test, long after that day, so it counts as complete and is not asked for
  // again.
  const QString dia5 = driver.NomeArquivoPAF(QStringLiteral("05/03/2011"));
  QDir().mkpath(QFileInfo(dia5).absolutePath());
  os::WriteTextLines(dia5, {QStringLiteral("E01")});
  TfrmGeraReg60 d;
  d.seMes->setValue(3);
  d.seAno->setValue(2011);
  d.gruTipoMemoriaExit();
  d.ediCaminho->setText(pasta.path());
  Simulador().Chamadas.clear();
  d.btnOKClick();
  // Lines are joined and turned into std::string so that a failure prints readable text. Splitting
  // into lines first leaves the line-break style out of the comparison.
  EXPECT_EQ(os::ReadTextLines(pasta.filePath(QStringLiteral("Registro60-03-11.txt"))).join(QLatin1Char('\n')).toStdString(),
            os::ReadTextLines(dvtest_pdv::Fixture("paf/registros60_mes.txt")).join(QLatin1Char('\n')).toStdString());
  // March has 31 days and the file of the 5th already exists, which leaves 30 requests to the
  // printer.
  EXPECT_EQ(Simulador().NomesChamados().filter(QStringLiteral("GeraRegistrosCAT52")).size(), 30);
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Geração dos regitros 60 concluída."));
}

DV_DB_TEST_SUITE(PafTelas);

}  // namespace telasPAF_test
