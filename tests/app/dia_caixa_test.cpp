// A day at the counter from a fresh database, every step on the screens:
// the starter data loaded at the first start, the shop's customer, products
// and fiscal printer imported from its own files; the register opened on the
// simulated printer; two sales typed in the customer central's orders (three
// items, one with a price of three places, and a header discount, paid in
// cash; one paid by card) billed into their coupon notes and printed from
// "Ponto de Venda" > "Cupom Fiscal da Nota"; the closing with the Z reduction
// and the day's movement file. With DV_SCREENSHOT_DIR set, a picture of each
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

class DiaNoCaixa : public telasDaLoja::TelasDaLojaTest {
 protected:
  void SetUp() override {
    TelasDaLojaTest::SetUp();
    PreparaEstacaoDoCaixa();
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
    // The window manager gives the main window back its activation after a dialog.
    QApplication::setActiveWindow(&principal);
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
      DigitaItem(*grade, QLatin1String(l.produto), QLatin1String(l.quantidade), QLatin1String(l.preco));
      if (HasFatalFailure()) return 0;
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
};

// The register opened on the new station (its first start makes the key
// under the passphrase typed in its window); the cash sale typed as an order
// of the coupon's order type and billed into its coupon note, whose items
// keep the price of three places and take their rates from the starter tax
// rules (18 % in general, 7 % for the food basket, exempt); the card sale
// likewise (4 x 12.50 at 18 %); both printed from "Cupom Fiscal da Nota",
// the card through the simulated manager; the closing's Z reduction and the
// day's movement file. The Z per rate is the coupons' items per rate as the
// confirmation left them; its rates add up to the titles, and with the
// discount to the grand total's growth; the movement file says the same.
TEST_P(DiaNoCaixa, DoBancoNovoAoArquivoDoDiaPelasTelas) {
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
  ImportaImpressoraDoCaixa();

  // The station names the simulated printer: a point of sale at login.
  dm->UsaECF = servicos::EstacaoUsaEcf();
  ASSERT_TRUE(dm->UsaECF);
  TfrmPrincipal* principal = Principal(*janela);
  ASSERT_NE(principal, nullptr);
  Foto(*principal, "dia_caixa_00_menu.png");

  // 1. The cash opening on "CAIXA PDV".
  const int caixa = AbreCaixaNaTela(*principal, "dia_caixa");
  ASSERT_GT(caixa, 0);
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
  // The coupon note charges what the order said: 289,99 less 4,99.
  const qint64 pedido1 = V(QStringLiteral("SELECT MAX(NUNOTAORIG) FROM TGFVAR WHERE NUNOTA = %1").arg(nota1)).toLongLong();
  for (qint64 n : {pedido1, nota1}) {
    const QString deN = QStringLiteral(" FROM TGFCAB WHERE NUNOTA = %1").arg(n);
    EXPECT_EQ(V(QStringLiteral("SELECT CAST(ROUND(VLRDESCTOT * 100) AS INTEGER)") + deN).toLongLong(), 499) << n;
    EXPECT_EQ(V(QStringLiteral("SELECT CAST(ROUND(VLRNOTA * 100) AS INTEGER)") + deN).toLongLong(), 28500) << n;
  }
  // The confirmed order's header ICMS lowered by the discount once: items
  // 2 x 125,00 at 18 % (45,00) and 3 x 10,00 at 7 % (2,10) on a base of 280,00,
  // an exempt 9,99; base 280,00 x 285,00 / 289,99 = 275,18, ICMS 275,18 x
  // 47,10 / 280,00 = 46,29 (47,10 less the discount's 0,81).
  const QString doPedido = QStringLiteral(" FROM TGFCAB WHERE NUNOTA = %1").arg(pedido1);
  EXPECT_EQ(V(QStringLiteral("SELECT STATUSNOTA") + doPedido).toString(), QStringLiteral("L"));
  EXPECT_EQ(V(QStringLiteral("SELECT CAST(ROUND(BASEICMS * 100) AS INTEGER)") + doPedido).toLongLong(), 27518);
  EXPECT_EQ(V(QStringLiteral("SELECT CAST(ROUND(VLRICMS * 100) AS INTEGER)") + doPedido).toLongLong(), 4629);
  const QString daNota1 = QStringLiteral(" FROM TGFITE WHERE NUNOTA = %1 AND CODPROD = %2");
  EXPECT_NEAR(V(QStringLiteral("SELECT VLRUNIT") + daNota1.arg(nota1).arg(2)).toDouble(), 9.994, 1e-9);
  for (const auto& [produto, aliquota] : {std::pair{1, 18}, {2, 0}, {3, 7}})
    EXPECT_EQ(V(QStringLiteral("SELECT ALIQICMS") + daNota1.arg(nota1).arg(produto)).toInt(), aliquota) << produto;
  // The coupon note has the order's titles (cash, account 1).
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = %1 AND CODTIPTIT = 1").arg(nota1)).toInt(), 1);
  // The card sale: 4 x 12.50 at 18 % on negotiation type 4.
  const qint64 nota2 = DigitaVenda(*principal, *central, "4", {{"1", "4", "12,50"}}, nullptr, "dia_caixa_05_pedido_cartao.png");
  ASSERT_FALSE(HasFailure()) << Textos().toStdString();
  EXPECT_EQ(V(QStringLiteral("SELECT CODTIPTIT FROM TGFFIN WHERE NUNOTA = %1").arg(nota2)).toInt(), 3);
  sub->close();
  QApplication::processEvents();

  // 3. Each coupon printed from "Cupom Fiscal da Nota".
  auto* cupom = AbreTela<TfrmCupomNota>(*principal, "TfrmCupomNota");
  ASSERT_NE(cupom, nullptr);
  QList<int> coos;
  for (qint64 nota : {nota1, nota2}) {
    cupom->edtNuNota->setText(QString::number(nota));
    cupom->MostraNota();
    QApplication::processEvents();
    Foto(*principal, qPrintable(QStringLiteral("dia_caixa_06_cupom_%1.png").arg(nota)));
    script.script.shown.clear();
    ASSERT_EQ(dvtest::MensagemDe([&] { cupom->btnOKClick(); }), QString()) << nota << " " << Textos().toStdString();
    coos << V(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(nota)).toInt();
    EXPECT_EQ(Mensagens().value(Mensagens().size() - 1), QStringLiteral("Cupom fiscal %1 impresso.").arg(coos.last()));
  }
  const QString notas = QStringLiteral("(%1, %2)").arg(nota1).arg(nota2);
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNOTA = 'L' AND NUNOTA IN ") + notas).toInt(), 2);
  // The card title carries the manager's transaction.
  EXPECT_EQ(V(QStringLiteral("SELECT NRODOCTEF FROM TGFFIN WHERE NUNOTA = %1").arg(nota2)).toString(),
            QStringLiteral("4455667788"));
  principal->mdiArea->closeAllSubWindows();
  QApplication::processEvents();

  // 4. "Fechamento de Caixa" with the Z reduction.
  auto* fecha = AbreTela<TfrmFechaCaixa>(*principal, "TfrmFechaCaixa");
  ASSERT_NE(fecha, nullptr);
  Foto(*principal, "dia_caixa_07_fechamento.png");
  script.script.Push(ui::IDYES);
  fecha->btnOKClick();
  QApplication::processEvents();
  ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFECF")).toInt(), 1) << Textos().toStdString();
  EXPECT_FALSE(V(QStringLiteral("SELECT DTFECHAMENTO FROM TGFCAI WHERE NUCAIXA = %1").arg(caixa)).isNull());

  // The Z per rate is the coupons' items per rate, as the confirmation left
  // them (each with its share of the discount); its rates add up to the
  // day's titles; the card coupon is 50.00 at 18 %.
  QMap<QString, qint64> z, itens;
  for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
           "SELECT TRIBUTACAO || '=' || CAST(CAST(ROUND(VLRACUM * 100) AS INTEGER) AS VARCHAR(12)) FROM TGFIEC")))
    z[v.toString().section(QLatin1Char('='), 0, 0)] = v.toString().section(QLatin1Char('='), 1).toLongLong();
  for (const QVariant& v : dm->dba.SelectColumn(
           QStringLiteral("SELECT CASE WHEN ALIQICMS = 18 THEN '01T1800' WHEN ALIQICMS = 7 THEN '02T0700' ELSE 'I1' END "
                          "|| '=' || CAST(CAST(ROUND((VLRTOT - COALESCE(VLRDESC, 0)) * 100) AS INTEGER) AS VARCHAR(12)) "
                          "FROM TGFITE WHERE NUNOTA IN ") + notas))
    itens[v.toString().section(QLatin1Char('='), 0, 0)] += v.toString().section(QLatin1Char('='), 1).toLongLong();
  const qint64 descontos = z.take(QStringLiteral("DT"));
  EXPECT_EQ(z, itens) << Textos().toStdString();
  qint64 somaZ = 0;
  for (qint64 c : z) somaZ += c;
  EXPECT_EQ(somaZ, V(QStringLiteral("SELECT CAST(ROUND(SUM(VLRDESDOB) * 100) AS INTEGER) FROM TGFFIN WHERE NUNOTA IN ") + notas)
                       .toLongLong());
  EXPECT_EQ(descontos + somaZ,
            V(QStringLiteral("SELECT CAST(ROUND((TOTFIM - TOTINI) * 100) AS INTEGER) FROM TGFECF")).toLongLong());

  // The day's movement file, signed: its R03 is the Z, its R04 the two
  // coupons (COO and total as the notes), its R05 items per totaliser the Z.
  const QString arquivo = pasta.filePath(paf::NomeArquivoMovimento(
      QString(), EstacaoPdv::kSerie, V(QStringLiteral("SELECT DTMOV FROM TGFECF")).toDate()));
  ASSERT_TRUE(QFileInfo::exists(arquivo)) << Textos().toStdString();
  const QStringList linhas = os::ReadTextLines(arquivo);
  ASSERT_FALSE(linhas.isEmpty());
  EXPECT_TRUE(linhas.last().startsWith(QStringLiteral("EAD")));
  QMap<QString, qint64> r03, r05;
  QStringList r04, esperado04;
  for (const QString& l : linhas) {
    if (l.startsWith(QLatin1String("R03"))) r03[l.mid(52, 7).trimmed()] += l.mid(59, 13).toLongLong();
    if (l.startsWith(QLatin1String("R04"))) r04 << l.mid(52, 6) + QLatin1Char(' ') + l.mid(108, 14);
    if (l.startsWith(QLatin1String("R05"))) r05[l.mid(223, 7).trimmed()] += l.mid(209, 14).toLongLong();
  }
  for (int k = 0; k < 2; ++k)
    esperado04 << QStringLiteral("%1 %2").arg(coos[k], 6, 10, QLatin1Char('0'))
                      .arg(V(QStringLiteral("SELECT CAST(ROUND(VLRNOTA * 100) AS INTEGER) FROM TGFCAB WHERE NUNOTA = %1")
                               .arg(k == 0 ? nota1 : nota2))
                               .toLongLong(),
                           14, 10, QLatin1Char('0'));
  EXPECT_EQ(r04, esperado04);
  r03.remove(QStringLiteral("DT"));
  EXPECT_EQ(r03, z);
  EXPECT_EQ(r05, z);
  principal->mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

DV_DB_TEST_SUITE(DiaNoCaixa);

}  // namespace dia_caixa_test
