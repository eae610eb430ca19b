// The point of sale's fiscal menu as the operator meets it: opened from the
// cash conference, its listings printed as management reports, the
// card-change file and the period's sales files, on a printer module of the
// test's own that records what it is asked.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "base/componentes/CalendarioEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/servicos/RelTrocoCartao.h"
#include "fiscal/forms/frmMenuFiscal.h"
#include "fiscal/forms/frmRelTrocoCartao.h"
#include "fiscal/forms/frmVendaPeriodo.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "base/rotinas.h"
#include "pos/cash/forms/frmConfereCaixa.h"
#include "pos/module/dmEcfPonto.h"
#include "tests/pos/PdvTeste.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"

namespace telaMenuFiscal_test {

QByteArray Le(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

// What the printer module was asked.
struct Impressora {
  QStringList relatorios;
  QStringList linhas;
  QStringList assinados;
  int modo = 0;
};
Impressora* g_impressora = nullptr;

class EcfTeste : public TdmEcfVex {
 public:
  EcfTeste(TDmTSI& dm, QObject* dono) : TdmEcfVex(dono), dm_(dm) {}
  void InicializaECF() override {}
  int CodEmpresa() override { return 1; }
  int ColunasRelatorio() override { return 40; }
  int ModoDocumentoVendaPDV() override { return g_impressora->modo; }
  bool LeituraX() override {
    g_impressora->relatorios << QStringLiteral("LeituraX");
    return true;
  }
  bool AbreRelatorioGerencial(const QString& nome) override {
    g_impressora->relatorios << nome;
    return true;
  }
  bool ImprimeRelatorioGerencial(QStringList linhas) override {
    g_impressora->linhas = linhas;
    return true;
  }
  // The signature line of this test: "EAD" and the file's size.
  void AssinaArquivoEAD(const QString& arquivo) override {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("EAD" + QByteArray::number(f.size()) + "\r\n");
    g_impressora->assinados << arquivo;
  }
  db::Query* queTGFPAF() override {
    if (!q_) {
      q_ = new db::Query(this, &dm_.dba);
      q_->SQL = {QStringLiteral("SELECT * FROM TGFPAF WHERE CODAPLICATIVO = 0")};
    }
    q_->Close();
    q_->Open();
    return q_;
  }

 private:
  TDmTSI& dm_;
  db::Query* q_ = nullptr;
};

class PosMenuFiscalTela : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    g_impressora = &impressora;
    RegistraDmEcfVex([this](QObject* dono) { return new EcfTeste(*dm, dono); });
    dm->UsaECF = true;
    fiscal::RegistraTelasMenuFiscal();
    Insere("TGFPAF", {{"CODAPLICATIVO", 0}, {"VERSAO", "1.0"}, {"NOMEAPLICATIVO", "Datavarro PDV"},
                      {"PRINCIPALEXEC", "pdv.exe"}, {"LAUDO", "ABC123"}, {"CONTATO", "Joao"},
                      {"MD5DEMAIS", "biblioteca_com_nome_muito_longo_de_arquivo.dll=AABB"}, {"TIPPESSOA", "J"},
                      {"RAZAOSOCIAL", "Software Casa"}, {"CGC_CPF", "12345678000195"}, {"TIPOEND", "R"},
                      {"NOMEEND", "Direita"}, {"NUMEND", "0"}, {"NOMEBAI", "Centro"}, {"NOMECID", "SAO PAULO"},
                      {"UF", "SP"}, {"TELEFONE", "1132345678"}});
    // The company of the user's coupon model, its two printers.
    Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '12345678000195', INSCESTAD = '110042490114', "
                        "INSCMUN = '123', RAZAOSOCIAL = 'Empresa Teste Ltda' WHERE CODEMP = 1"));
    Exec(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP = 1"));
    Insere("TGFEMP", {{"CODEMP", 1}});
    TOP(300, "V");
    Nota(900, 300, "V", {{"NUMNOTA", 0}});
    ParamInteiro("MODELOCUPOM", 900);
    Insere("TGFMAQ", {{"CODMAQ", 1}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "ZZ9"}, {"MODELO", "OUTRA"}});
    Insere("TGFMAQ", {{"CODMAQ", 2}, {"CODEMP", 1}, {"MODDOC", "2D"}, {"NROSERIE", "BE0001"}, {"MODELO", "MP-4000"},
                      {"MARCA", "MARCA X"}, {"TIPOECF", "ECF-IF"}});
  }
  void TearDown() override {
    for (const char* c : {"TfrmMenuFiscal", "TfrmVendaPeriodo", "TfrmRelTrocoCartao", "TfrmConfereCaixa"})
      ui::RemoveClasse(QString::fromLatin1(c));
    RegistraRelTrocoCartao({});
    dm.reset();
    RegistraDmEcfVex({});
    g_impressora = nullptr;
    MotorNotasTest::TearDown();
  }
  // Two coupons of July 2012 paid by card with change: 12,50 to a
  // customer, 5,00 to the generic consumer.
  void VendasComTroco() {
    Parceiro(20, {{"CGC_CPF", "01234567000100"}});
    Parceiro(6, {{"CGC_CPF", "11122233344"}});
    Parceiro(99, {{"CGC_CPF", "99999999999"}});
    Insere("TGFTIT", {{"CODTIPTIT", 5}, {"DESCRTIPTIT", "CARTAO"}, {"FISCAL", "REDE"}, {"CODPARCTEF", 20}});
    for (const auto& [nunota, parc, numnota, nufin, troco] :
         {std::tuple{701, 6, 321, 1, 12.5}, std::tuple{702, 99, 322, 2, 5.0}}) {
      Nota(nunota, 300, "V", {{"CODPARC", parc}, {"NUMNOTA", numnota}, {"NUMCF", 45}, {"SERIENOTA", "CF"},
                              {"DTNEG", DtHr(2012, 7, 5)}, {"STATUSNOTA", "L"}});
      Insere("TGFFIN", {{"NUFIN", nufin}, {"CODEMP", 1}, {"NUNOTA", nunota}, {"NUMNOTA", numnota}, {"RECDESP", 1},
                        {"CODPARC", parc}, {"CODTIPTIT", 5}, {"DTNEG", DtHr(2012, 7, 5)},
                        {"DTVENC", DtHr(2012, 7, 5)}, {"DHMOV", DtHr(2012, 7, 5)}, {"VLRDESDOB", 50}, {"VLRCHEQUE", 50 + troco},
                        {"NRODOCTEF", "98765"}});
    }
  }
  // Runs `f` once the next modal dialog is up (its answer left to `f`).
  static void NoProximoModal(std::function<void(QWidget*)> f) {
    QTimer::singleShot(0, [f] { f(QApplication::activeModalWidget()); });
  }
  Impressora impressora;
};

TEST_P(PosMenuFiscalTela, MenuFromTheCashConferenceAndItsDialogs) {
  dvtest::PastaFotosGarantida fotos;
  TModeloMenu modelo;
  RegistraConfereCaixa(modelo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  TfrmConfereCaixa* caixa = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmConfereCaixa")) {
      a->trigger();
      QApplication::processEvents();
      caixa = qobject_cast<TfrmConfereCaixa*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(caixa, nullptr);
  ASSERT_TRUE(caixa->btnMenuFiscal->isEnabled());
  QStringList titulos;
  // The menu: its buttons, DAV off outside DAV mode; then "Vendas do
  // Período" from it.
  NoProximoModal([&](QWidget* m) {
    auto* menu = qobject_cast<TfrmMenuFiscal*>(m);
    ASSERT_NE(menu, nullptr);
    titulos << menu->windowTitle();
    EXPECT_EQ(menu->pnlBotoes->findChildren<QPushButton*>().size(), 15);
    EXPECT_FALSE(menu->btnDavEmitidos->isEnabled());
    EXPECT_TRUE(menu->btnMovimentoEcf->isEnabled() == ui::ClasseRegistrada("TfrmGeraArquivoMovto"));
    EXPECT_TRUE(dvtest::Foto(principal.grab(), "menu_fiscal_conferencia.png"));
    EXPECT_TRUE(dvtest::Foto(*menu, "menu_fiscal.png"));
    NoProximoModal([&](QWidget* d) {
      ASSERT_NE(d, nullptr);
      titulos << d->windowTitle();
      EXPECT_TRUE(dvtest::Foto(*d, "vendas_do_periodo.png"));
      qobject_cast<QDialog*>(d)->reject();
    });
    menu->btnVendasPeriodo->click();
  });
  caixa->btnMenuFiscal->click();
  // Again, for "Troco em Cartão"; Esc on a button closes the menu alone.
  NoProximoModal([&](QWidget* m) {
    auto* menu = qobject_cast<TfrmMenuFiscal*>(m);
    ASSERT_NE(menu, nullptr);
    NoProximoModal([&](QWidget* d) {
      ASSERT_NE(d, nullptr);
      titulos << d->windowTitle();
      EXPECT_TRUE(dvtest::Foto(*d, "troco_em_cartao.png"));
      qobject_cast<QDialog*>(d)->reject();
    });
    menu->btnTrocoCartao->click();
  });
  caixa->btnMenuFiscal->click();
  EXPECT_EQ(titulos, QStringList({"Menu Fiscal", "Vendas do Período", "Troco em Cartão"}));
  TfrmMenuFiscal menu;
  impressora.modo = 2;
  TfrmMenuFiscal dav;
  EXPECT_TRUE(dav.btnDavEmitidos->isEnabled() == ui::ClasseRegistrada("TfrmDAVEmitidos"));
  menu.show();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(menu.btnLeituraX, &esc);
  EXPECT_EQ(menu.result(), QDialog::Rejected);
  EXPECT_TRUE(impressora.relatorios.isEmpty());

  // "L&X" prints the X reading and closes the menu; "&Tab. Prod." does
  // nothing and leaves it open; "Espelho &MFD" opens the mirror window
  // where the point of sale's screens are installed.
  TfrmMenuFiscal x;
  x.show();
  x.btnLeituraX->click();
  EXPECT_EQ(impressora.relatorios, QStringList({"LeituraX"}));
  EXPECT_EQ(x.result(), QDialog::Accepted);
  TfrmMenuFiscal tab;
  tab.show();
  tab.btnTabelaProdutos->click();
  EXPECT_TRUE(tab.isVisible());
  EXPECT_EQ(tab.btnEspelhoMFD->isEnabled(), ui::ClasseRegistrada("TfrmLeituraMFD"));
}

TEST_P(PosMenuFiscalTela, ListingsGoToTheManagementReports) {
  TfrmMenuFiscal menu;
  menu.btnIdentificacaoPAFClick();
  EXPECT_EQ(impressora.relatorios, QStringList({"Identif.PAF-ECF"}));
  for (const QString& l : impressora.linhas) EXPECT_LE(l.size(), 40) << l.toStdString();
  EXPECT_TRUE(impressora.linhas.contains("CNPJ......: 12.345.678/0001-95"));
  EXPECT_TRUE(impressora.linhas.contains("Endereço..: R Direita"));
  EXPECT_TRUE(impressora.linhas.contains("biblioteca_com_nome_muito_longo_de_arqui"));
  EXPECT_TRUE(impressora.linhas.contains("MD5_PAF.TXT não encontrado"));
  // The list the point of sale wrote in its folder of fiscal files is the
  // one the identification reads.
  {
    QTemporaryDir pastaPAF;
    os::SettingsStore::WriteString(QStringLiteral("PAF"), QStringLiteral("PastaArquivos"), pastaPAF.path());
    os::WriteTextLines(pastaPAF.filePath(QStringLiteral("MD5_PAF.TXT")), {QStringLiteral("N1")});
    impressora.linhas.clear();
    menu.btnIdentificacaoPAFClick();
    os::SettingsStore::DeleteValue(QStringLiteral("PAF"), QStringLiteral("PastaArquivos"));
    EXPECT_FALSE(impressora.linhas.contains("MD5_PAF.TXT não encontrado"));
    EXPECT_TRUE(impressora.linhas.join(QLatin1Char('|'))
                    .contains(MD5Arquivo(pastaPAF.filePath(QStringLiteral("MD5_PAF.TXT"))).toUpper()));
  }
  menu.btnParamConfClick();
  EXPECT_EQ(impressora.relatorios.last(), "Parametros Conf");
  EXPECT_TRUE(impressora.linhas.contains(QStringLiteral("Gerenciado de Banco de Dados...: ") +
                                         (dm->dba.GetEngine() == db::Engine::PostgreSQL ? "PostgreSQL" : "SQLite")));
  EXPECT_EQ(dvtest::MensagemDe([&] { menu.btnIndiceProducaoClick(); }),
            QStringLiteral("Este PAF-ECF não executa funções de baixa de estoque com base\nem índices técnicos de "
                           "produção, não podendo ser utilizando\npor estabelecimento que necessite deste recurso."));
  Exec(QStringLiteral("DELETE FROM TGFPAF"));
  EXPECT_EQ(dvtest::MensagemDe([&] { menu.btnIdentificacaoPAFClick(); }),
            QStringLiteral("Não foi encontrado o registro do Aplicativo no Banco de dados"));
}

TEST_P(PosMenuFiscalTela, CardChangeFile) {
  ui::ScopedScript ui;
  QTemporaryDir pasta;
  TfrmRelTrocoCartao d;
  d.Pasta = pasta.path();
  const QString arquivo = pasta.filePath("TROCO_CARTAO.TXT");
  d.DefinePeriodo(QDate(2012, 7, 1), QDate(2012, 7, 31));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }),
            QStringLiteral("Nenhuma movimentação com troco no cartão encontrado no período selecionado."));
  EXPECT_FALSE(QFile::exists(arquivo));
  VendasComTroco();
  d.DefinePeriodo(QDate(2012, 7, 31), QDate(2012, 7, 1));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }),
            QStringLiteral("A data inicial deve ser menor ou igual a data final"));
  d.DefinePeriodo(QDate(2012, 7, 1), QDate(2012, 7, 31));
  d.btnOKClick();
  EXPECT_EQ(Le(arquivo), Le(dvtest::PastaFixtures() + "/pos/troco_cartao.txt"));
  EXPECT_EQ(impressora.assinados, QStringList({arquivo}));
  EXPECT_EQ(ui.script.Last().text,
            QStringLiteral("Arquivo gerado com sucesso.\nArquivo gerado: ") + QDir::toNativeSeparators(arquivo));
  // The point of sale's step after a Z reduction has its writer.
  EXPECT_TRUE(static_cast<bool>(servicos_reltrococartao::Gerador()));
  // A coupon model whose company has no row.
  Nota(901, 300, "V", {{"CODEMP", 3}});
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 901 WHERE CHAVE = 'MODELOCUPOM'"));
  EXPECT_EQ(dvtest::MensagemDe([&] { TfrmRelTrocoCartao outro; }),
            QStringLiteral("Empresa do cadastro de Modelo não encotrada."));
}

// The period's sales by a user without the book generation's special
// right: the books stay as they are, the SINTEGRA and EFD files are
// written and signed, each under its own name.
TEST_P(PosMenuFiscalTela, PeriodSalesWritesTwoSignedFiles) {
  Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (4, 'CAIXA1', 'x')"));
  dm->CodUsuLogado = 4;
  Insere("TSICID", {{"CODCID", 1}, {"NOMECID", "SAO PAULO"}, {"UF", 35}, {"CODMUNFIS", 3550308}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 1 WHERE CODEMP = 1"));
  for (const char* r : {"0000", "0001", "0990", "9001", "9900", "9990", "9999"})
    Insere("TGFEFR", {{"CODEMP", 1}, {"BLOCO", QString(QLatin1Char(r[0]))}, {"REGISTRO", r}, {"TIPO", 0},
                      {"GERARREGISTRO", "S"}, {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
  for (const char* b : {"0", "9"}) Insere("TGFEFB", {{"CODEMP", 1}, {"BLOCO", b}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
  QTemporaryDir pasta;
  TfrmVendaPeriodo d;
  d.Pasta = pasta.path();
  d.calDataInicial->SetValue(os::FromQDate(QDate(2012, 7, 1)));
  d.calDataFinal->SetValue(os::FromQDate(QDate(2012, 7, 31)));
  const QString mensagem = d.Gera();
  EXPECT_FALSE(d.LivrosGerados);
  ASSERT_TRUE(QFile::exists(d.ArquivoSintegra)) << mensagem.toStdString();
  ASSERT_TRUE(QFile::exists(d.ArquivoEFD));
  EXPECT_NE(d.ArquivoSintegra, d.ArquivoEFD);
  for (const QString& a : {d.ArquivoSintegra, d.ArquivoEFD}) {
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("ABC123")) << a.toStdString();
    EXPECT_EQ(Le(a).count("\nEAD"), 1) << a.toStdString();
  }
  EXPECT_EQ(impressora.assinados, QStringList({d.ArquivoSintegra, d.ArquivoEFD}));
  EXPECT_EQ(mensagem, QStringLiteral("Geração do arquivo Sintegra (") + QFileInfo(d.ArquivoSintegra).fileName() +
                          ") e \ndo arquivo SPED (" + QFileInfo(d.ArquivoEFD).fileName() +
                          "), concluída com sucesso! \nArquivos gravados em: " + QDir::toNativeSeparators(pasta.path()) +
                          ".\nOs livros fiscais não foram gerados novamente (usuário sem a permissão especial da "
                          "Geração ICMS/IPI): os arquivos vêm dos livros existentes.");
  // A report number that would leave the folder is refused.
  Exec(QStringLiteral("UPDATE TGFPAF SET LAUDO = '../x'"));
  EXPECT_TRUE(dvtest::MensagemDe([&] { d.Gera(); }).startsWith("O número do laudo (../x) tem caracteres"));
}

DV_DB_TEST_SUITE(PosMenuFiscalTela);

// The card-change file signed by the point of sale's own module: openssl
// accepts its last line with the fixtures' public key.
class PosMenuFiscalAssinatura : public PosMenuFiscalTela {
 protected:
  void SetUp() override {
    PosMenuFiscalTela::SetUp();
    Exec(QStringLiteral("DELETE FROM TGFPAF"));
    Exec(QStringLiteral("DELETE FROM TGFMAQ"));
    estacao = std::make_unique<dvtest_pdv::EstacaoPdv>(pasta.path());
    pos::RegistraModuloEcf();
    dvtest_pdv::EstacaoPdv::Cadastra(dm->dba);
  }
  void TearDown() override {
    PosMenuFiscalTela::TearDown();
    estacao.reset();
  }
  bool AssinaturaConfere(const QString& arquivo) {
    const QStringList linhas = os::ReadTextLines(arquivo);
    if (linhas.isEmpty() || !linhas.last().startsWith(QLatin1String("EAD"))) return false;
    os::WriteTextLines(pasta.filePath("conteudo.txt"), linhas.mid(0, linhas.size() - 1));
    QFile sig(pasta.filePath("assinatura.bin"));
    sig.open(QIODevice::WriteOnly);
    sig.write(QByteArray::fromHex(linhas.last().mid(3).toLatin1()));
    sig.close();
    QProcess openssl;
    openssl.start("openssl", {"dgst", "-md5", "-verify", dvtest_pdv::Fixture("chavepub.pem"), "-signature",
                              pasta.filePath("assinatura.bin"), pasta.filePath("conteudo.txt")});
    openssl.waitForFinished();
    return openssl.exitCode() == 0 && openssl.readAllStandardOutput().contains("Verified OK");
  }
  QTemporaryDir pasta;
  std::unique_ptr<dvtest_pdv::EstacaoPdv> estacao;
};

TEST_P(PosMenuFiscalAssinatura, CardChangeFilePassesTheSignatureCheck) {
  ui::ScopedScript ui;
  VendasComTroco();
  QTemporaryDir saida;
  TfrmRelTrocoCartao d;
  d.Pasta = saida.path();
  d.DefinePeriodo(QDate(2012, 7, 1), QDate(2012, 7, 31));
  d.btnOKClick();
  const QString arquivo = saida.filePath("TROCO_CARTAO.TXT");
  const QStringList linhas = os::ReadTextLines(arquivo);
  ASSERT_EQ(linhas.size(), 4) << ui.script.Texts().join('|').toStdString();
  EXPECT_TRUE(linhas[0].startsWith("H1123456780001950011004249011400000000000123Empresa Teste Ltda"));
  EXPECT_TRUE(AssinaturaConfere(arquivo));
}

DV_DB_TEST_SUITE(PosMenuFiscalAssinatura);

}  // namespace telaMenuFiscal_test
