// A day at the counter from a fresh database, every step on the screens:
// the starter data loaded at the first start, the shop's customer, products
// and fiscal printer imported from its own files, the register opened on the
// simulated printer, and a sale typed in the customer central's orders
// (three items, one with a price of three places, and a header discount)
// billed into its coupon note. With DV_SCREENSHOT_DIR set, a picture of each
// window on the way.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>

#include "base/rotinas.h"
#include "base/servicos/ArquivosPAF.h"
#include "commercial/central/frmCentral.h"
#include "commercial/noteheader/frmPrepNota.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "platform/devices/EcfSimulado.h"
#include "platform/devices/GerenciadorTEFSimulado.h"
#include "platform/os/Codec.h"
#include "platform/os/IniFile.h"
#include "platform/os/SettingsStore.h"
#include "pos/cash/forms/frmAbreCaixa.h"
#include "pos/cash/forms/frmFechaCaixa.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/module/forms/frmChaveAplicativo.h"
#include "pos/module/forms/frmCupomNota.h"
#include "pos/paf/registrosMovimento.h"
#include "pos/tef/tef.h"
#include "base/frmFinalizaApp.h"
#include "tests/app/TelasDaLoja.h"
#include "tests/pos/PdvTeste.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Modal.h"

namespace dia_caixa_test {

using dvtest_pdv::EstacaoPdv;

dispositivos::TEcfSimulado& Simulador() { return dispositivos::TEcfSimulado::Padrao(); }

class DiaNoCaixa : public telasDaLoja::TelasDaLojaTest {
 protected:
  void SetUp() override {
    TelasDaLojaTest::SetUp();
    // The station: the simulated printer (a detail-tape printer that cuts
    // its lines, programmed with 18 % and 7 %, cash and card), the
    // simulated card manager on its file exchange; no passphrase yet.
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
  void TearDown() override {
    for (const char* v : {"DirReqVisa", "DirRespVisa", "Simulador"})
      os::SettingsStore::DeleteValue(tef::kSecao, QLatin1String(v));
    dispositivos::TGerenciadorTEFSimulado::Padrao().Limpa();
    TdmEcfVexPDV::PedeSenhaChave() = {};
    RegistraDmEcfVex({});
    estacao.reset();
    TelasDaLojaTest::TearDown();
  }
  // The Z's totalisers as "TRIBUTACAO=cents", by name.
  QStringList TotalizadoresZ() {
    QStringList t;
    for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
             "SELECT TRIBUTACAO || '=' || CAST(CAST(ROUND(VLRACUM * 100) AS INTEGER) AS VARCHAR(12)) FROM TGFIEC "
             "ORDER BY TRIBUTACAO")))
      t << v.toString();
    return t;
  }
  QString Textos() const { return Mensagens().join(QLatin1Char('|')); }

  // A sale typed in the customer central's orders: "Novo", the header
  // (the coupon's order, 1010, the customer, the negotiation type) saved by
  // "Editar" > "Ok", each item typed in its row (product, Tab, quantity,
  // Tab, price) and stored by Down, a discount typed on the header and
  // saved; then the header's "Faturar Direto (com emissão da nota)..."
  // makes the coupon note (operation type 1110) with its titles. The
  // coupon note's NUNOTA.
  struct Linha {
    const char* produto;
    const char* quantidade;
    const char* preco;
  };
  qint64 DigitaVenda(TfrmPrincipal& principal, TfrmCentral& central, const char* tipoVenda, const QList<Linha>& linhas,
                     const char* desconto, const char* foto) {
    central.btnNovaNota->click();
    QApplication::processEvents();
    TfrmResumo* cab = central.Resumo;
    if (!cab) {
      ADD_FAILURE() << "sem cabeçalho";
      return 0;
    }
    script.script.shown.clear();
    DigitaCampo(*cab, "CODTIPOPER", QStringLiteral("1010"));
    DigitaCampo(*cab, "CODPARC", QStringLiteral("7"));
    DigitaCampo(*cab, "CODTIPVENDA", QLatin1String(tipoVenda));
    QAction* ok = EditarOk(principal);
    if (!ok) {
      ADD_FAILURE() << "sem Editar > Ok";
      return 0;
    }
    ok->trigger();
    QApplication::processEvents();
    EXPECT_EQ(cab->queTGFCAB->State(), db::DataSetState::Browse) << Textos().toStdString();
    const qint64 pedido = cab->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    cab->popProdutosClick();
    auto* grade = dynamic_cast<TfrmNotaItensGrade*>(cab->ItensProdutos);
    if (!grade) {
      ADD_FAILURE() << "sem a grade de itens";
      return 0;
    }
    for (const Linha& l : linhas) {
      QTest::keyClick(grade->gri1, Qt::Key_Insert);
      DigitaCelula(*grade, "CODPROD", QLatin1String(l.produto));
      QTest::keyClicks(QApplication::focusWidget(), QLatin1String(l.quantidade));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QTest::keyClicks(QApplication::focusWidget(), QLatin1String(l.preco));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      grade->gri1->setFocus();
      QTest::keyClick(grade->gri1, Qt::Key_Down);
      QApplication::processEvents();
    }
    EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(pedido)).toInt(), linhas.size())
        << Textos().toStdString();
    if (desconto) {
      cab->btnTotaisClick();
      DigitaCampo(*cab, "VLRDESCTOT", QLatin1String(desconto), cab->dbiTotais);
      ok->trigger();
      QApplication::processEvents();
      EXPECT_EQ(cab->queTGFCAB->State(), db::DataSetState::Browse) << Textos().toStdString();
    }
    Foto(principal, foto);
    const QStringList avisos = Confirma(*cab);
    EXPECT_EQ(V(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(pedido)).toString(), QStringLiteral("L"))
        << avisos.join(QLatin1Char('|')).toStdString() << Textos().toStdString();
    // A moment later, as at the counter (the billing refuses an order changed
    // in this very second: someone else may be billing it).
    const QDateTime alterado = V(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = %1").arg(pedido)).toDateTime();
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET DTALTER = :D WHERE NUNOTA = :N"),
                    {{QStringLiteral("D"), {alterado.addSecs(-60), db::FieldType::DateTime}},
                     {QStringLiteral("N"), {pedido, db::FieldType::Integer}}});
    emit cab->popProp->aboutToShow();
    QAction* faturar = cab->Entrada(QStringLiteral("Faturar &Direto (com emissão da nota)..."));
    if (!faturar) {
      ADD_FAILURE() << "sem Faturar Direto";
      return 0;
    }
    EXPECT_TRUE(faturar->isEnabled()) << faturar->toolTip().toStdString();
    script.script.shown.clear();
    // "Preparação de Nota": the coupon's operation type typed in "TOP:", "OK".
    auto preparacao = dvtest::QuandoModal<TfrmPrepNotaDlg>([&](TfrmPrepNotaDlg& d) {
      d.pesTOP->SetText(QStringLiteral("1110"));
      Foto(d, "dia_caixa_04_preparacao_da_nota.png");
      d.btnOKClick();
    });
    faturar->trigger();
    QApplication::processEvents();
    // The coupon note: the one of the coupon's operation type not printed yet.
    const qint64 nota =
        V(QStringLiteral("SELECT MAX(NUNOTA) FROM TGFCAB WHERE CODTIPOPER = 1110 AND STATUSNOTA <> 'L'")).toLongLong();
    EXPECT_GT(nota, 0) << Textos().toStdString();
    return nota;
  }

  std::unique_ptr<EstacaoPdv> estacao;
};

// The register opened on the new station (its first start makes the key
// under the passphrase typed in its window), the cash sale typed as an order
// of the coupon's order type and billed into its coupon note, whose items
// keep the price of three places and take their rates from the starter tax
// rules (18 % in general, 7 % for the food basket, exempt).
TEST_P(DiaNoCaixa, DoBancoNovoANotaDoCupomPelasTelas) {
  script.script.Push(ui::mrYes);
  auto janela = Janela();
  QApplication::processEvents();
  ASSERT_GT(V(QStringLiteral("SELECT COUNT(*) FROM TGFICM")).toInt(), 0) << Textos().toStdString();

  // The shop's own files: the customer, three products (the general rate,
  // the food basket's, an exempt one) and the station's printer.
  ImportaArquivo(QStringLiteral("TGFPAR"), QStringLiteral("parceiros.txt"),
                 {"CODPARC", "NOMEPARC", "RAZAOSOCIAL", "CLIENTE", "TIPPESSOA", "CGC_CPF", "CODCID"},
                 {QStringLiteral("7;CONSUMIDOR;CONSUMIDOR FINAL;S;F;12345678909;SÃO PAULO#SP")});
  // (The salt is priced with three places.)
  ImportaArquivo(QStringLiteral("TGFPRO"), QStringLiteral("produtos.txt"),
                 {"CODPROD", "DESCRPROD", "CODVOL", "CODGRUPOPROD", "DECVLR"},
                 {QStringLiteral("1;ARROZ 5KG;UN;1;2"), QStringLiteral("2;SAL 1KG;UN;3;3"), QStringLiteral("3;FEIJAO 1KG;UN;2;2")});
  ImportaArquivo(QStringLiteral("TGFMAQ"), QStringLiteral("impressoras.txt"),
                 {"CODMAQ", "NROSERIE", "CODEMP", "NROCAIXA", "MODDOC", "FUSOHORARIO", "VLRGRANDETOTAL", "CUPOMABERTO"},
                 {QStringLiteral("1;") + EstacaoPdv::kSerie + QStringLiteral(";1;3;2D;0;0;N")});

  // The station names the simulated printer: a point of sale at login.
  dm->UsaECF = servicos::EstacaoUsaEcf();
  ASSERT_TRUE(dm->UsaECF);
  TfrmPrincipal* principal = Principal(*janela);
  ASSERT_NE(principal, nullptr);
  Foto(*principal, "dia_caixa_00_menu.png");

  // The first start of the point of sale asks for the new key's
  // passphrase (whichever screen starts it).
  int chaves = 0;
  auto chave = dvtest::QuandoModal<TfrmChaveAplicativo>([&](TfrmChaveAplicativo& j) {
    ++chaves;
    j.ediSenha->setText(QStringLiteral("senha do caixa 1"));
    j.ediConfirma->setText(QStringLiteral("senha do caixa 1"));
    Foto(j, "dia_caixa_01_chave_do_aplicativo.png");
    j.btnOKClick();
  });
  int informacoes = 0;
  auto informaCaixa = dvtest::QuandoModal<TfrmMostrarCaixa>([&](TfrmMostrarCaixa& j) {
    ++informacoes;
    Foto(j, "dia_caixa_02_informacoes_do_caixa.png");
    j.btnOK->click();
  });
  // 1. The cash opening on "CAIXA PDV".
  auto* abre = AbreTela<TfrmAbreCaixa>(*principal, "TfrmAbreCaixa");
  ASSERT_NE(abre, nullptr);
  abre->pesConta->SetText(QStringLiteral("2"));
  QApplication::processEvents();
  Foto(*principal, "dia_caixa_02_abertura.png");
  ASSERT_EQ(dvtest::MensagemDe([&] { abre->btnOKClick(); }), QString()) << Textos().toStdString();
  ASSERT_GT(dm->CaixaAberto, 0) << Textos().toStdString();
  const int caixa = dm->CaixaAberto;
  EXPECT_EQ(informacoes, 1);
  informaCaixa.reset();
  EXPECT_EQ(V(QStringLiteral("SELECT CODMAQ FROM TGFCAI WHERE NUCAIXA = %1").arg(caixa)).toInt(), 1);
  principal->mdiArea->closeAllSubWindows();
  QApplication::processEvents();

  // 2. The two notes, typed in the central.
  QMdiSubWindow* sub = AbreDoMenu(*principal, QStringLiteral("TfrmResumoP"));
  ASSERT_NE(sub, nullptr);
  auto* central = qobject_cast<TfrmCentral*>(sub->widget());
  ASSERT_NE(central, nullptr);
  const qint64 nota1 = DigitaVenda(*principal, *central, "1", {{"1", "2", "125,00"}, {"2", "1", "9,994"}, {"3", "3", "10,00"}},
                                  "4,99", "dia_caixa_03_pedido_dinheiro.png");
  ASSERT_FALSE(HasFailure()) << Textos().toStdString();
  const QString daNota1 = QStringLiteral(" FROM TGFITE WHERE NUNOTA = %1 AND CODPROD = %2");
  EXPECT_NEAR(V(QStringLiteral("SELECT VLRUNIT") + daNota1.arg(nota1).arg(2)).toDouble(), 9.994, 1e-9);
  for (const auto& [produto, aliquota] : {std::pair{1, 18}, {2, 0}, {3, 7}})
    EXPECT_EQ(V(QStringLiteral("SELECT ALIQICMS") + daNota1.arg(nota1).arg(produto)).toInt(), aliquota) << produto;
}

DV_DB_TEST_SUITE(DiaNoCaixa);

}  // namespace dia_caixa_test
