// The ROI file: its name, its single type-90 line and the refusal of a
// name that exists already.
#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/ftp.h"
#include "base/servicos/IDmEst.h"
#include "base/security/modeloMenu.h"
#include "fiscal/forms/frmROI.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"
#include "platform/ui/Dialogs.h"
#include "tests/base/ftp_servidorFtp.h"
#include "tests/fiscal/sintegra/SintegraTest.h"

namespace roi_test {

using namespace sintegra;
using namespace sintegra_teste;

class SintegraROI : public SintegraTest {};

TEST(SintegraROIRotinas, NomeERegistro90) {
  EXPECT_EQ(NomeArquivoROI(QStringLiteral("12345678000195"), os::EncodeDate(2010, 3, 31),
                           os::EncodeDate(2010, 4, 2) + os::EncodeTime(9, 5, 7, 0)),
            QStringLiteral("ROI1234567800019531032010090507.txt"));
  const QString cnpj = QStringLiteral("12345678000195"), ie = QStringLiteral("110042490114  ");
  // Registers 10 and 11 only (zero counts are left out).
  EXPECT_EQ(LinhaRegistro90ROI(cnpj, ie, {{QStringLiteral("50"), 0}}),
            QStringLiteral("90") + cnpj + ie + QStringLiteral("10000000011100000001") + B(67) +
                QStringLiteral("00000003") + QStringLiteral("1"));
  EXPECT_EQ(LinhaRegistro90ROI(cnpj, ie, {{QStringLiteral("50"), 2}, {QStringLiteral("75"), 1}}),
            QStringLiteral("90") + cnpj + ie + QStringLiteral("10000000011100000001") +
                QStringLiteral("5000000002") + QStringLiteral("7500000001") + B(47) + QStringLiteral("00000006") +
                QStringLiteral("1"));
}

// The file takes the built name; a second file under a name that exists is
// refused and the first is kept.
TEST_P(SintegraROI, NomeConstruidoENuncaSobrescrito) {
  o.ModoROI = true;
  o.Arquivo.clear();
  o.MomentoROI = os::EncodeDate(2010, 4, 2) + os::EncodeTime(9, 5, 7, 0);
  const QStringList l = Gera();
  EXPECT_EQ(QFileInfo(caminho).fileName(),
            QStringLiteral("ROI") + cnpjEmp + QStringLiteral("31032010") + QStringLiteral("090507.txt"));
  ASSERT_FALSE(l.isEmpty());
  EXPECT_EQ(l.last().mid(30, 20), QStringLiteral("10000000011100000001"));
  EXPECT_EQ(l.last().mid(117), QStringLiteral("000000031"));
  // A second file in the same second.
  const QByteArray antes = [&] {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  try {
    Gera();
    ADD_FAILURE() << "an existing ROI file was overwritten";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("já existe"))) << e.Message().toStdString();
  }
  QFile f(caminho);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), antes);
}

// Every product at 18 % inside the state.
class Aliquota18 : public TDmEst {
 public:
  QList<TAliquotaInterna> AbreAliquotaInterna(const QString&, int, int, int) override {
    TAliquotaInterna a;
    a.Aliq = 18;
    return {a};
  }
};

// The ROI file of a month with one exit note against the hand-made file:
// register 10 without convention and nature, 50 with the partner's kind,
// 54 and 75 with the product's ROI code, the single register 90.
TEST_P(SintegraROI, ArquivoDoMesIgualAoFeitoAMao) {
  RegistroDmEst::Registra([] { return new Aliquota18; });
  NotaLivro(101, 30, "V", 20, {{"NUMNOTA", 1234}, {"DTNEG", Dt(2010, 3, 5)}, {"BASEICMS", 1000}, {"BASEIPI", 1000},
                               {"VLRIPI", 50}});
  ItemLivro(101, 1, 100, {{"QTDNEG", 10}, {"VLRTOT", 1000}, {"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 1000},
                          {"VLRIPI", 50}, {"BASEIPI", 1000}});
  Livro(101, 1);
  o.ModoROI = true;
  o.Arquivo.clear();
  o.Entradas = false;
  o.Reg71 = false;
  o.MomentoROI = os::EncodeDate(2010, 4, 2) + os::EncodeTime(9, 5, 7, 0);
  Gera();
  RegistroDmEst::Registra({});
  const auto bytes = [](const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray esperado = bytes(dvtest::PastaFixtures() + QStringLiteral("/sintegra/roi.txt"));
  ASSERT_FALSE(esperado.isEmpty());
  EXPECT_EQ(bytes(caminho).toStdString(), esperado.toStdString());
}

// The upload to the server of the settings: success gives the file its
// ".transferido" name; a refused login keeps ".txt" and the password shows
// in no message; a host with more than a name and a file that is not a ROI
// file are refused before any connection.
TEST_P(SintegraROI, TransferenciaPeloFTP) {
  ui::ScopedScript roteiro;
  const auto param = [&](const char* chave, const QString& valor) {
    dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = :V WHERE CHAVE = :C AND CODUSU = 0"),
                    {{QStringLiteral("V"), conv::Txt(valor)}, {QStringLiteral("C"), conv::Txt(QLatin1String(chave))}});
  };
  param("FTPROIDNS", QStringLiteral("127.0.0.1"));
  param("FTPROIUSUARIO", QStringLiteral("fiscal"));
  param("FTPROISENHA", QStringLiteral("certa"));
  const auto cria = [&](const QString& nome) {
    QFile f(pasta.filePath(nome));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("10ROI\r\n");
    return pasta.filePath(nome);
  };
  struct Caso {
    QByteArray senhaServidor;
    bool enviado;
  };
  for (const Caso& c : {Caso{"certa", true}, Caso{"outra", false}}) {
    SCOPED_TRACE(c.senhaServidor.constData());
    ServidorFtpTeste servidor(c.senhaServidor);
    const QString a = cria(QStringLiteral("ROI12345678000195.txt"));
    TdmFTP ftp;
    ftp.Porta = servidor.Porta();
    roteiro.script.shown.clear();
    EXPECT_EQ(TransfereArquivoROI(*dm, ftp, a), c.enviado);
    EXPECT_EQ(QFile::exists(a), !c.enviado);
    EXPECT_EQ(QFile::exists(pasta.filePath(QStringLiteral("ROI12345678000195.transferido"))), c.enviado);
    EXPECT_EQ(servidor.Arquivos().contains("ROI12345678000195.txt"), c.enviado);
    for (const auto& m : roteiro.script.shown) EXPECT_FALSE(m.text.contains(QStringLiteral("certa"))) << m.text.toStdString();
    EXPECT_FALSE(ftp.UltimoErro().contains(QStringLiteral("certa")));
    QFile::remove(pasta.filePath(QStringLiteral("ROI12345678000195.transferido")));
  }
  TdmFTP ftp;
  const QString a = cria(QStringLiteral("ROI1.txt"));
  param("FTPROIDNS", QStringLiteral("fiscal@127.0.0.1:21/x"));
  EXPECT_THROW(TransfereArquivoROI(*dm, ftp, a), Exception);
  param("FTPROIDNS", QStringLiteral("127.0.0.1"));
  try {
    TransfereArquivoROI(*dm, ftp, cria(QStringLiteral("sint.txt")));
    ADD_FAILURE() << "a file that is not a ROI file was sent";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), livros_teste::U("Arquivo inválido."));
  }
  EXPECT_TRUE(QFile::exists(a));
}

// Everything the program writes to its log while it sends a ROI file
// (every category and level on), for the password check below.
QStringList* g_log = nullptr;
void GuardaLog(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
  if (g_log) g_log->append(QString::fromLatin1(ctx.category ? ctx.category : "") + QLatin1Char(' ') + msg);
}

// FTPROISENHA reaches no log line, no message and no error text, whether
// the server takes the login or refuses it.
TEST_P(SintegraROI, SenhaDoFTPNuncaNoLog) {
  const QString senha = QStringLiteral("Xq7-senha-ROI");
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = :V WHERE CHAVE = 'FTPROISENHA' AND CODUSU = 0"),
                  {{QStringLiteral("V"), conv::Txt(senha)}});
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = '127.0.0.1' WHERE CHAVE = 'FTPROIDNS' AND CODUSU = 0"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'fiscal' WHERE CHAVE = 'FTPROIUSUARIO' AND CODUSU = 0"));
  ui::ScopedScript roteiro;
  QStringList log;
  g_log = &log;
  QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
  const QtMessageHandler antes = qInstallMessageHandler(GuardaLog);
  for (const QByteArray& doServidor : {senha.toUtf8(), QByteArray("outra")}) {
    ServidorFtpTeste servidor(doServidor);
    const QString a = pasta.filePath(QStringLiteral("ROI12345678000195.txt"));
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("10ROI\r\n");
    f.close();
    TdmFTP ftp;
    ftp.Porta = servidor.Porta();
    qWarning("ROI transfer test marker");  // the handler is in place
    TransfereArquivoROI(*dm, ftp, a);
    EXPECT_FALSE(ftp.UltimoErro().contains(senha));
    QFile::remove(pasta.filePath(QStringLiteral("ROI12345678000195.transferido")));
    QFile::remove(a);
  }
  qInstallMessageHandler(antes);
  QLoggingCategory::setFilterRules(QString());
  g_log = nullptr;
  EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QStringLiteral("ROI transfer test marker")));
  for (const QString& l : log) EXPECT_FALSE(l.contains(senha)) << l.toStdString();
  for (const auto& m : roteiro.script.shown) EXPECT_FALSE(m.text.contains(senha)) << m.text.toStdString();
}

class SintegraROITela : public SintegraTest {
 protected:
  void SetUp() override {
    SintegraTest::SetUp();
    fiscal::RegistraTelaROI(modelo);
  }
  void TearDown() override {
    ui::RemoveClasse(QStringLiteral("TfrmROI"));
    SintegraTest::TearDown();
  }
  TModeloMenu modelo;
  ui::ScopedScript roteiro;
};

// Opened from "Fiscal" > "ROI...": exits only, no file name asked, the
// transfer in its pop-up menu; the file takes the built name.
TEST_P(SintegraROITela, AbertaPeloMenuGeraOArquivo) {
  EXPECT_EQ(modelo.ClassesDoCodigo(17123), QStringList{QStringLiteral("TFRMROI")});
  Livro(101, 1);
  dvtest::PastaFotosGarantida fotos;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 900);
  principal.show();
  TfrmROI* janela = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmROI")) {
      a->trigger();
      QApplication::processEvents();
      janela = qobject_cast<TfrmROI*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(janela, nullptr);
  EXPECT_EQ(janela->windowTitle(), QStringLiteral("Geração de arquivos - ROI"));
  EXPECT_EQ(janela->mnuTransferirArquivo->text(), QStringLiteral("&Trasferir arquivo..."));
  EXPECT_EQ(janela->mnuTransferirArquivo->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
  EXPECT_FALSE(janela->chkEntrada->isChecked());
  EXPECT_TRUE(janela->chkSaida->isChecked());
  // The ROI purposes; no filters, nature, optional registers or file name.
  QStringList finalidades;
  for (QAbstractButton* b : janela->grpFinalidade->buttons()) finalidades << b->text();
  EXPECT_EQ(finalidades, (QStringList{QStringLiteral("Normal"), livros_teste::U("Retificação"),
                                      QStringLiteral("Cancelamento")}));
  EXPECT_EQ(janela->grpFinalidade->checkedId(), 0);
  for (const char* nome : {"grpFiltros", "labArqEntrada", "ediArqEntrada", "radIdentNatureza", "grpOpcionais"})
    EXPECT_FALSE(janela->findChild<QWidget*>(QLatin1String(nome))->isVisible()) << nome;
  EXPECT_TRUE(janela->radFinalidade->isVisible());
  EXPECT_GT(janela->radFinalidade->geometry().top(), janela->findChild<QWidget*>(QStringLiteral("grpPeriodo"))->geometry().bottom());
  EXPECT_TRUE(dvtest::Foto(principal, "roi.png"));
  // The pop-up menu with the transfer.
  janela->popOpcoes->popup(janela->mapToGlobal(QPoint(40, 40)));
  QApplication::processEvents();
  EXPECT_TRUE(janela->popOpcoes->actions().contains(janela->mnuTransferirArquivo));
  EXPECT_TRUE(dvtest::Foto(*janela->popOpcoes, "roi_menu.png"));
  janela->popOpcoes->hide();
  janela->grpFinalidade->button(2)->setChecked(true);
  janela->pesEmpresa->SetText(QStringLiteral("1"));
  janela->datIni->SetValue(Data(2010, 3, 1));
  janela->datFim->SetValue(Data(2010, 3, 31));
  janela->dirEntrada->setText(pasta.path());
  janela->ediResponsavel->setText(QStringLiteral("FULANO"));
  janela->Silencioso = true;
  janela->btnOKClick();
  EXPECT_TRUE(QFileInfo(janela->UltimoArquivo).fileName().startsWith(QStringLiteral("ROI") + cnpjEmp +
                                                                      QStringLiteral("31032010")));
  const QStringList l = os::ReadTextLines(janela->UltimoArquivo);
  ASSERT_FALSE(l.isEmpty());
  EXPECT_EQ(l.last().mid(30, 20), QStringLiteral("10000000011100000001"));
  // "Cancelamento" is purpose 5 of register 10.
  EXPECT_EQ(l.first().right(1), QStringLiteral("5"));
  // A clerk's run: the success, then the offer to send the file (declined:
  // the file stays as written).
  QFile::remove(janela->UltimoArquivo);
  janela->Silencioso = false;
  roteiro.script.Push(ui::mrNo);
  janela->btnOKClick();
  const QStringList textos = roteiro.script.Texts();
  ASSERT_GE(textos.size(), 2);
  EXPECT_EQ(textos.mid(textos.size() - 2), (QStringList{livros_teste::U("Geração concluída com sucesso!"),
                                                       QStringLiteral("Deseja transferir o arquivo agora?")}));
  EXPECT_TRUE(QFile::exists(janela->UltimoArquivo));
  // The transfer from the menu takes ROI files only.
  roteiro.script.Push(ui::mrOk, pasta.filePath(QStringLiteral("sint.txt")));
  EXPECT_EQ(dvtest::MensagemDe([&] { janela->mnuTransferirArquivoClick(); }), livros_teste::U("Arquivo inválido."));
  EXPECT_EQ(roteiro.script.Last().caption, QStringLiteral("Arquivos ROI (ROI*.txt)"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SintegraROITela, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, SintegraROI, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace roi_test
