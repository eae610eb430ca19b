// The month's type-60 records of a brand-6 printer through the type-60
// window: the records the driver builds from the printer's registers and
// the day's electronic file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>

#include "base/DmTSI.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/module/dmEcfPonto.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/paf/forms/frmGeraReg60.h"
#include "tests/base/DmTSITest.h"
#include "tests/pos/PdvTeste.h"

namespace registros60FiscNet_test {

using dvtest_pdv::EstacaoPdv;

// The same serial goes to the database and to the simulated printer, so the station's registered
// machine and the device agree. Parts of it also return in the name of the day's electronic file
// checked below.
const QString kSerie = QStringLiteral("UR0912BR00000040517");

// Sets up a station whose simulated printer holds one Z reduction, spread over indexed registers
// and a detail tape. The test then drives the window, which reaches the driver through the
// registered module. Settings, module registration and simulator are shared by the process, so
// what is set here can reach later tests unless it is cleared.
class ReducaoFiscNetTela : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    ASSERT_TRUE(pasta.isValid());
    estacao = std::make_unique<EstacaoPdv>(pasta.path());
    os::SettingsStore::WriteInteger(QStringLiteral("ECF"), QStringLiteral("Marca"), 6);
    pos::RegistraModuloEcf();
    dm->UsaECF = true;
    EstacaoPdv::Cadastra(dm->dba, kSerie);
    // The type-60 window refuses a company whose CEP is empty.
    dm->dba.ExecSQL(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', CEP = '88000100' WHERE CODEMP = 1"));
    // A printer with a detail memory truncates; the system agrees.
    dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'IMPFISCALTRUNCA'"));
    auto& sim = dispositivos::TEcfSimulado::Padrao();
    sim.NumeroSerie = kSerie;
    // The clock stands after the reduction and inside the month that the test asks for.
    sim.DataHora = QDateTime(QDate(2024, 5, 20), QTime(9, 0));
    // Reduction 1 of 15/05/2024, as the driver's own record tests have it.
    sim.CRZ = 1;
    // Registers are keyed by name and reduction number, so the [1] has to match the CRZ set above.
    // Values are text in the Brazilian form, as in 4.570,25.
    const auto r = [&sim](const char* nome, const char* valor) {
      sim.Indices.insert(QString::fromLatin1(nome) + QStringLiteral("[1]"), QString::fromUtf8(valor));
    };
    // This number also keys the detail tape inserted below as FitaDetalhe[12]; change the two
    // together. The reduction was taken on 16/05, while the movement day, 15/05, stands in the
    // tape's text.
    r("COOReducao", "12");
    r("DataReducao", "16/05/2024");
    r("HoraReducao", "23:50:10");
    r("VendaBrutaReducao", "4.570,25");
    // Rate 02 has a rate and an ICMS flag but no total register, so the driver also meets a rate
    // without an amount.
    for (const auto& [nome, valor] : std::initializer_list<std::pair<const char*, const char*>>{
             {"TotalAliquota00Reducao", "100,00"}, {"Aliquota00Reducao", "18,00"}, {"Aliquota00ICMSReducao", "1"},
             {"TotalAliquota01Reducao", "50,00"}, {"Aliquota01Reducao", "5,00"}, {"Aliquota01ICMSReducao", "0"},
             {"Aliquota02Reducao", "12,00"}, {"Aliquota02ICMSReducao", "1"},
             {"TotalAliquotaF1Reducao", "10,00"}, {"TotalAliquotaN1Reducao", "5,00"},
             {"CancelamentosICMSReducao", "2,50"}, {"DescontosReducao", "1,00"},
             {"OperacoesNaoFiscaisReducao", "30,00"}, {"AcrescimosReducao", "0,40"},
             {"TotalAliquotaFS1Reducao", "3,00"}, {"CancelamentosISSQNReducao", "1,00"},
             {"DescontosISSQNReducao", "0,50"}})
      r(nome, valor);
    // The padding keeps both lines at 48 columns: 17 + 21 + 10 for the date line and 19 + 29 for
    // the grand total.
    sim.Indices.insert(QStringLiteral("FitaDetalhe[12]"),
                       QStringLiteral("REDUCAO Z\r\nMOVIMENTO DO DIA:") + QString(21, u' ') +
                           QStringLiteral("15/05/2024\r\nTOTALIZADOR GERAL: ") +
                           QStringLiteral("1.234.567,89").rightJustified(29) + QStringLiteral("\r\nFIM"));
  }
  void TearDown() override {
    // The empty registration drops the module before the station goes, and the station is released
    // before the base fixture is torn down.
    RegistraDmEcfVex({});
    for (const char* k : {"Marca", "Path", "RegistradorGRG"})
      os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QString::fromLatin1(k));
    estacao.reset();
    DmTSITest::TearDown();
  }
  QTemporaryDir pasta;
  std::unique_ptr<EstacaoPdv> estacao;
};

TEST_P(ReducaoFiscNetTela, MesPelaJanelaDosRegistros60) {
  ASSERT_NE(dm->PegaDmEcf(), nullptr);
  TfrmGeraReg60 d;
  d.seMes->setValue(5);
  d.seAno->setValue(2024);
  // Called by hand because no focus change happens in the test. It builds the file name from month
  // and year, giving Registro60-05-24.txt.
  d.gruTipoMemoriaExit();
  d.ediCaminho->setText(pasta.path());
  d.btnOKClick();
  EXPECT_EQ(script.script.Texts().last(), QString::fromUtf8("Geração dos regitros 60 concluída."));
  QFile gerado(pasta.filePath(QStringLiteral("Registro60-05-24.txt")));
  QFile esperado(dvtest::PastaFixtures() + QStringLiteral("/ecf/fiscnet_tipo60.txt"));
  ASSERT_TRUE(gerado.open(QIODevice::ReadOnly));
  ASSERT_TRUE(esperado.open(QIODevice::ReadOnly));
  // The whole content is compared, line breaks included. Decoding both sides from CP1252 keeps
  // accented text readable in a failure.
  EXPECT_EQ(os::FromCp1252(gerado.readAll()), os::FromCp1252(esperado.readAll()));
  // The day's electronic file (simulator model letter 1), rewritten by the
  // month's walk.
  const QString dia = QDir(estacao->Pasta() + QStringLiteral("/ecf")).filePath(QStringLiteral("UR140517.F5O"));
  const QStringList linhas = os::ReadTextLines(dia);
  ASSERT_FALSE(linhas.isEmpty()) << dia.toStdString();
  EXPECT_TRUE(linhas.first().startsWith(QStringLiteral("E01")));
  EXPECT_TRUE(linhas.last().startsWith(QStringLiteral("E13")));
}

DV_DB_TEST_SUITE(ReducaoFiscNetTela);

}  // namespace registros60FiscNet_test
