// A first sale on a fresh database, as an office worker makes it: the
// starter files loaded through the import (offered after the login), the
// partner and the products imported from the person's own files, a sale of
// two items confirmed by the note header's button (numbered, told), its
// title carrying the note's number, a partial write-off typed in the
// "Baixa" window's Total (100,00 of 145,75: 45,75 stays open), the rest
// written off, and the note printed with the starter print model. With
// DV_SCREENSHOT_DIR set, a picture of each window on the way.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QScopeGuard>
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
#include "commercial/partners/frmFCContatos.h"
#include "services/contracts/forms/frmContratos.h"
#include "commercial/central/frmSelecao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include <QImage>
#include <QPainter>
#include <QTreeWidget>
#include "tests/fiscal/nfe/RegrasDocumentoNFe.h"
#include "logistics/weighing/balanca.h"
#include "logistics/weighing/forms/frmConfigBalanca.h"
#include "logistics/weighing/forms/frmPesagemCaminhao.h"
#include "platform/devices/BalancaSimulada.h"
#include <QButtonGroup>
#include <QAbstractButton>
#include <QCheckBox>
#include <QTextBrowser>
#include <QFontInfo>
#include <QRadioButton>
#include "tests/app/ImportacaoTest.h"
#include "tests/app/TelasDaLoja.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Modal.h"
#include "tests/support/ErrosDoTeste.h"

namespace primeira_venda_test {

using num::Decimal;

Decimal Dc(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

QByteArray LeArquivo(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fresh start and the typing helpers: tests/app/TelasDaLoja.h.
class FirstSaleE2E : public telasDaLoja::TelasDaLojaTest {};

// A menu entry chosen as a person chooses it: what it raises is shown as
// the program's event loop shows it (a silent abort shows nothing).
void Aciona(QAction& a) {
  try {
    a.trigger();
  } catch (const EAbort&) {
  } catch (...) {
    ReportCurrentException();
  }
  QApplication::processEvents();
}

TEST_P(FirstSaleE2E, DaCargaInicialAteABaixaEAImpressao) {
  // 1. The first start on a fresh database offers the starter files; "Sim"
  // imports each through the delimited-text import, with its log.
  ASSERT_FALSE(dadosIniciais::PastaInstalada().isEmpty());
  ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFTOP")).toInt(), 0);
  script.script.Push(ui::mrYes);
  auto janela = Janela();
  Foto(*janela, "primeira_venda_01_login.png");
  QApplication::processEvents();
  ASSERT_TRUE(Mensagens().join(QLatin1Char('|')).contains(QStringLiteral("Carregar dados iniciais?")))
      << Mensagens().join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFTOP")).toInt(), 9) << Mensagens().join(QLatin1Char('|')).toStdString();
  // The point of sale's: the coupon's operation type, the cash-register
  // account the cash opening offers, and its settings.
  EXPECT_EQ(V(QStringLiteral("SELECT CUPOMFISCAL FROM TGFTOP WHERE CODTIPOPER = 1110")).toString(), QStringLiteral("S"));
  EXPECT_EQ(V(QStringLiteral("SELECT CLASSE FROM TSICTA WHERE CODCTABCOINT = 2")).toString(), QStringLiteral("Z"));
  for (const char* chave : {"ABRIRCAIXARETAG", "IMPFISCALTRUNCA", "GRAVARDADOSRZ"})
    EXPECT_EQ(dm->ParamLogico(QLatin1String(chave)), QStringLiteral("S")) << chave;
  EXPECT_EQ(dvtest::MensagemDe([&] { dadosIniciais::AplicaParametros(*dm, {{QStringLiteral("NAOEXISTE"), QStringLiteral("S")}}); }),
            QStringLiteral("O parâmetro NAOEXISTE dos dados iniciais não existe neste banco de dados."));
  EXPECT_EQ(dvtest::MensagemDe([&] { dadosIniciais::AplicaParametros(*dm, {{QStringLiteral("DV_TITTEFPADRAO"), QStringLiteral("x")}}); }),
            QStringLiteral("O parâmetro DV_TITTEFPADRAO dos dados iniciais pede um número: x"));
  const QList<dadosIniciais::Arquivo> arquivos = dadosIniciais::Le(dadosIniciais::PastaInstalada());
  for (const dadosIniciais::Arquivo& a : arquivos)
    EXPECT_TRUE(QFileInfo::exists(pasta.filePath(QStringLiteral("dados-iniciais/$") + a.nome))) << a.nome.toStdString();
  EXPECT_TRUE(Log().contains(QStringLiteral("Arquivo importado e renomeado de 13_TGFTOP.txt para $13_TGFTOP.txt")));
  // The starter company's digital fiscal book file: eight blocks, their records.
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFEFB WHERE CODEMP = 1 AND GERARBLOCO = 'S' AND TIPO = 0")).toInt(), 8);
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFEFR WHERE CODEMP = 1 AND GERARREGISTRO = 'S' AND TIPO = 0")).toInt(), 35);
  EXPECT_EQ(V(QStringLiteral("SELECT CAMINHO FROM TGFMON WHERE CODMODNF = 1")).toString(),
            pasta.filePath(QStringLiteral("dados-iniciais/modelos/nota-venda.txt")));
  // A second load is refused: the rows are there.
  EXPECT_EQ(dvtest::MensagemDe([&] { janela->CarregaDadosIniciais(); }),
            QStringLiteral("Este banco de dados já tem tipos de operação cadastrados: os dados iniciais servem só a um "
                           "banco de dados novo."));

  // 2. The person's partner and products: a product file without
  // TIPLANCNOTA gets the quantity and the price typed on the note ("A").
  ImportaArquivo(QStringLiteral("TGFPAR"), QStringLiteral("parceiros.txt"),
                 {"CODPARC", "NOMEPARC", "RAZAOSOCIAL", "CLIENTE", "FORNECEDOR", "LIMCRED"},
                 {QStringLiteral("7;MERCEARIA SÃO JOÃO LTDA;MERCEARIA SÃO JOÃO COMÉRCIO DE ALIMENTOS LTDA;S;N;16469,38")});
  // The corporate name the NF-e requires comes with the partner.
  EXPECT_EQ(V(QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = 7")).toString(),
            QStringLiteral("MERCEARIA SÃO JOÃO COMÉRCIO DE ALIMENTOS LTDA"));
  ImportaArquivo(QStringLiteral("TGFPRO"), QStringLiteral("produtos.txt"), {"CODPROD", "DESCRPROD", "CODVOL", "CODGRUPOPROD"},
                 {QStringLiteral("1;CAFÉ TORRADO 500G;UN;1"), QStringLiteral("2;AÇÚCAR CRISTAL 5KG;UN;1")});
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE TIPLANCNOTA = 'A' AND CODPROD IN (1, 2)")).toInt(), 2);
  EXPECT_EQ(D(QStringLiteral("SELECT LIMCRED FROM TGFPAR WHERE CODPARC = 7")), Dc("16469.38"));
  // The partner card shows the imported credit limit.
  {
    QWidget dono;
    TfrmFCParceiro folha(&dono);
    folha.Carrega(false, 0, 7);
    auto* limite = folha.findChild<QLabel*>(QStringLiteral("cr_Limite de Crédito:"));
    ASSERT_NE(limite, nullptr);
    EXPECT_EQ(limite->text(), QStringLiteral("16.469,38"));
    Foto(folha, "primeira_venda_02_ficha_parceiro.png");
  }

  // 3. The sale, typed as a person types it: the main window's menu opens
  // the sales central's notes; "Novo" starts a note; the header's fields
  // are typed in its panel and saved by "Editar" > "Ok"; the items tab takes
  // 3 x 25,25 and 2 x 35,00 = 145,75; the negotiation type gives 30 days.
  const QDate hoje = os::ToQDate(dm->DataServidor());
  TfrmPrincipal* principal = Principal(*janela);
  ASSERT_NE(principal, nullptr);
  auto abreDoMenu = [&](const QString& classe) { return AbreDoMenu(*principal, classe); };
  QMdiSubWindow* sub = abreDoMenu(QStringLiteral("TfrmResumoV"));
  ASSERT_NE(sub, nullptr);
  auto* central = qobject_cast<TfrmCentral*>(sub->widget());
  ASSERT_NE(central, nullptr);
  Foto(*principal, "primeira_venda_03_central.png");
  central->btnNovaNota->click();
  QApplication::processEvents();
  TfrmResumo* cab = central->Resumo;
  ASSERT_NE(cab, nullptr);
  ASSERT_EQ(cab->queTGFCAB->State(), db::DataSetState::Insert) << Mensagens().join(QLatin1Char('|')).toStdString();
  script.script.shown.clear();
  auto digitaCampo = [&](const char* campo, const QString& texto) { DigitaCampo(*cab, campo, texto); };
  digitaCampo("CODTIPOPER", QStringLiteral("1100"));
  digitaCampo("CODPARC", QStringLiteral("7"));
  digitaCampo("CODTIPVENDA", QStringLiteral("2"));
  // The natureza comes from the negotiation type's plan; the result centre
  // is suggested at the save from the starter seller.
  EXPECT_EQ(cab->queTGFCAB->FieldByName(QStringLiteral("CODNAT")).AsInteger(), 1010000);
  EXPECT_TRUE(Mensagens().isEmpty()) << Mensagens().join(QLatin1Char('|')).toStdString();
  Foto(*principal, "primeira_venda_04_cabecalho.png");
  // The header's save: "Editar" > "Ok" in the main window's menu, whose
  // "Editar" is in sight at 1366 pixels (not in the bar's overflow).
  QAction* ok = EditarOk(*principal);
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ok->isEnabled());
  {
    const QRect onde = principal->menuBar()->actionGeometry(MenuEditar(*principal));
    EXPECT_TRUE(onde.isValid() && onde.right() < principal->menuBar()->width() - 30)
        << onde.x() << "+" << onde.width() << " of " << principal->menuBar()->width();
  }
  ok->trigger();
  QApplication::processEvents();
  ASSERT_EQ(cab->queTGFCAB->State(), db::DataSetState::Browse) << Mensagens().join(QLatin1Char('|')).toStdString();
  const qint64 nuNota = cab->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  ASSERT_GT(nuNota, 0);
  const QString daNota = QStringLiteral(" FROM TGFCAB WHERE NUNOTA = %1").arg(nuNota);
  EXPECT_EQ(V(QStringLiteral("SELECT CODPARC") + daNota).toInt(), 7);
  EXPECT_EQ(V(QStringLiteral("SELECT CODTIPVENDA") + daNota).toInt(), 2);
  EXPECT_EQ(V(QStringLiteral("SELECT CODNAT") + daNota).toLongLong(), 1010000);
  EXPECT_EQ(V(QStringLiteral("SELECT CODCENCUS") + daNota).toLongLong(), 10100);
  EXPECT_FALSE(ok->isEnabled());

  // The items tab: Insert opens a row; each cell typed in its editor and
  // left with Tab; Down stores the row and opens the next.
  cab->popProdutosClick();
  auto* grade = dynamic_cast<TfrmNotaItensGrade*>(cab->ItensProdutos);
  ASSERT_NE(grade, nullptr);
  ASSERT_EQ(QApplication::focusWidget(), grade->gri1);
  QTest::keyClick(grade->gri1, Qt::Key_Insert);
  ASSERT_EQ(grade->dsetSingle->State(), db::DataSetState::Insert) << Mensagens().join(QLatin1Char('|')).toStdString();
  auto digitaCelula = [&](const char* campo, const QString& texto) { DigitaCelula(*grade, campo, texto); };
  digitaCelula("CODPROD", QStringLiteral("1"));
  digitaCelula("QTDNEG", QStringLiteral("3"));
  // A price typed with a decimal point is the same price.
  digitaCelula("VLRUNIT", QStringLiteral("25.25"));
  EXPECT_EQ(Decimal::De(grade->dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).AsFloat()).ArredondaLonge(2), Dc("25.25"));
  grade->gri1->setFocus();
  QTest::keyClick(grade->gri1, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_TRUE(Mensagens().isEmpty()) << Mensagens().join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(grade->dsetSingle->State(), db::DataSetState::Insert);
  // A refused row keeps the keys in the grid. The second item typed with a
  // negative quantity, its price left in the cell's editor and Down pressed
  // there: the price goes into the row, the row is refused in the real
  // message box, and what is typed next (Left to the quantity, the right
  // quantity, Tab, Down) corrects this row and stores it.
  digitaCelula("CODPROD", QStringLiteral("2"));
  digitaCelula("QTDNEG", QStringLiteral("-2"));
  {
    const int coluna = grade->gri1->currentIndex().column();
    ASSERT_EQ(grade->modelo->FieldAt(coluna)->FieldName(), QStringLiteral("VLRUNIT"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("35,00"));
    ASSERT_TRUE(grade->gri1->viewport()->isAncestorOf(QApplication::focusWidget()));
    ui::SetUi(nullptr);
    QString caixa;
    auto responde = dvtest::QuandoModal<QMessageBox>([&](QMessageBox& m) {
      caixa = m.text();
      m.accept();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
    ui::SetUi(&script.script);
    // The window manager gives the window back its activation.
    QApplication::setActiveWindow(principal);
    EXPECT_EQ(caixa, QStringLiteral("Quantidade negativa só é permitida em nota de troca (TOP listada no parâmetro TOPSTROCA)."));
    QWidget* foco = QApplication::focusWidget();
    ASSERT_TRUE(foco == grade->gri1 || grade->gri1->isAncestorOf(foco)) << (foco ? foco->metaObject()->className() : "sem foco");
    ASSERT_EQ(grade->dsetSingle->State(), db::DataSetState::Insert);
    EXPECT_EQ(Decimal::De(grade->dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).AsFloat()).ArredondaLonge(2), Dc("35"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    ASSERT_EQ(grade->modelo->FieldAt(grade->gri1->currentIndex().column())->FieldName(), QStringLiteral("QTDNEG"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(Mensagens().isEmpty()) << Mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1 AND QTDNEG = 2").arg(nuNota)).toInt(), 1);
    // The next row is open for the next item, on this note.
    EXPECT_TRUE(grade->LinhaNovaVazia());
    EXPECT_EQ(cab->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), nuNota);
  }
  Foto(*principal, "primeira_venda_05_itens.png");

  // 4. "Confirmar": the item being typed is stored, the note numbered 1001,
  // and said so.
  script.script.shown.clear();
  const QStringList avisos = Confirma(*cab);
  EXPECT_TRUE(avisos.isEmpty()) << avisos.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(nuNota)).toInt(), 2);
  EXPECT_EQ(D(QStringLiteral("SELECT VLRNOTA") + daNota), Dc("145.75"));
  EXPECT_EQ(V(QStringLiteral("SELECT STATUSNOTA") + daNota).toString(), QStringLiteral("L"))
      << Mensagens().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(V(QStringLiteral("SELECT NUMNOTA") + daNota).toLongLong(), 1001);
  EXPECT_TRUE(Mensagens().contains(QStringLiteral("Nota confirmada com o número 1001.")))
      << Mensagens().join(QLatin1Char('|')).toStdString();
  Foto(*principal, "primeira_venda_06_confirmada.png");
  // What the starter data cannot give yet is said, with the reason: the
  // boleto of a title whose account prints none, the NF-e XML of a note
  // whose operation type issues none.
  {
    ImprimeBoleto(*cab);
    // (After the notice of the temporary folder the printing uses.)
    EXPECT_TRUE(Mensagens().join(QLatin1Char('|')).contains(
        QStringLiteral("Nenhum boleto/duplicata foi impresso.\nTítulo %1: a conta 1 não emite boleto")
            .arg(V(QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE NUNOTA = %1").arg(nuNota)).toLongLong())))
        << Mensagens().join(QLatin1Char('|')).toStdString();
    script.script.shown.clear();
    EXPECT_EQ(dvtest::MensagemDe([&] { cab->mnuGerarXMLdaNFeClick(); }),
              QStringLiteral("Gerar XML da Nota NF-e em Arquivo não pode ser usado por essa nota.\n"
                             "O tipo de operação 1100 não emite NF-e (campo \"NF-e\" do tipo de operação)."));
  }

  // 5. Its title carries the note's number.
  const QString titulos = QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUNOTA = ") + QString::number(nuNota);
  ASSERT_EQ(V(titulos.arg(QStringLiteral("COUNT(*)"))).toInt(), 1);
  EXPECT_EQ(V(titulos.arg(QStringLiteral("NUMNOTA"))).toLongLong(), 1001);
  EXPECT_EQ(D(titulos.arg(QStringLiteral("VLRDESDOB"))), Dc("145.75"));
  const qint64 nuFin = V(titulos.arg(QStringLiteral("NUFIN"))).toLongLong();
  const QDate vencimento = V(titulos.arg(QStringLiteral("DTVENC"))).toDate();

  // 6. The movement window, from the menu: its due dates typed in their
  // masks list the title (30 days ahead), shown with the note's number.
  QMdiSubWindow* subMov = abreDoMenu(QStringLiteral("TfrmMovFin"));
  ASSERT_NE(subMov, nullptr);
  auto* movFin = qobject_cast<TfrmMovFin*>(subMov->widget());
  ASSERT_NE(movFin, nullptr);
  TfrmMovFinFilho& mov = *movFin->Filho;
  auto digitaData = [](QLineEdit* e, const QDate& d) {
    e->setFocus();
    e->setCursorPosition(0);
    QTest::keyClicks(e, d.toString(QStringLiteral("ddMMyyyy")));
  };
  digitaData(mov.calInicio, hoje);
  digitaData(mov.calTermino, vencimento);
  EXPECT_EQ(mov.calTermino->text(), vencimento.toString(QStringLiteral("dd/MM/yyyy")));
  mov.btnAplicar->click();
  QApplication::processEvents();
  auto vaiAoTitulo = [&](qint64 nu) {
    return mov.dsetSingle->Locate(QStringLiteral("NUFIN"), {nu});
  };
  ASSERT_TRUE(vaiAoTitulo(nuFin)) << Mensagens().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(mov.dsetSingle->FieldByName(QStringLiteral("NUMNOTA")).AsInteger(), 1001);
  Foto(*principal, "primeira_venda_07_movimentacao.png");
  // The note's number typed in "Nota" with due dates that leave its title
  // out: the empty list is said to come from the period.
  {
    script.script.shown.clear();
    mov.ediNota->setText(QStringLiteral("1001"));
    digitaData(mov.calTermino, hoje);
    mov.btnAplicar->click();
    QApplication::processEvents();
    EXPECT_TRUE(mov.dsetSingle->IsEmpty());
    const QString dia = hoje.toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(Mensagens(), QStringList{QStringLiteral("A nota 1001 tem 1 título(s) com vencimento fora do período de %1 até "
                                                      "%1 de \"Vencto:\": apague as datas ou mude o período para vê-los.")
                                           .arg(dia)});
    // Its number with the period that holds it lists it, saying nothing.
    script.script.shown.clear();
    digitaData(mov.calTermino, vencimento);
    mov.btnAplicar->click();
    QApplication::processEvents();
    EXPECT_TRUE(Mensagens().isEmpty()) << Mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(vaiAoTitulo(nuFin));
    mov.ediNota->clear();
  }

  // 7. "Baixa" on the title: the Total takes an amount grouped by thousands
  // ("1.100,00"); 100,00 typed over it and left stays 100,00; "&Ok" asks
  // what the rest is, and the rest stays open.
  Decimal mostrado, agrupado;
  bool perguntou = false;
  auto pergunta = dvtest::QuandoModal<TfrmPergDescPen>([&](TfrmPergDescPen& p) {
    perguntou = true;
    p.rdbPendencia->setChecked(true);
    Foto(p, "primeira_venda_08_pendencia.png");
    p.btnOK->click();
  });
  auto baixa = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    auto digitaTotal = [&](const QString& texto) {
      b.ediVlrBaixa->setFocus();
      b.ediVlrBaixa->selectAll();
      QTest::keyClicks(b.ediVlrBaixa, texto);
      b.ediVlrBaixa->Sair();
      return Decimal::De(b.queBaixa->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat()).ArredondaLonge(2);
    };
    // "1.100,00", "1100,00" and "1100.00" are the same amount; a text that
    // is no one number is refused with a message and not taken.
    agrupado = digitaTotal(QStringLiteral("1.100,00"));
    EXPECT_EQ(digitaTotal(QStringLiteral("1100.00")), agrupado);
    EXPECT_EQ(digitaTotal(QStringLiteral("1100,00")), agrupado);
    EXPECT_EQ(dvtest::MensagemDe([&] { digitaTotal(QStringLiteral("1.10.00")); }),
              QStringLiteral("'1.10.00' não é um número válido."));
    mostrado = digitaTotal(QStringLiteral("100,00"));
    Foto(b, "primeira_venda_08_baixa_parcial.png");
    b.btnOK->click();
  });
  mov.btnBaixa->click();
  QApplication::processEvents();
  EXPECT_EQ(agrupado, Dc("1100"));
  EXPECT_EQ(mostrado, Dc("100"));
  EXPECT_TRUE(perguntou) << Mensagens().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(D(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = %1").arg(nuFin)), Dc("100"));
  const QString aberto = titulos + QStringLiteral(" AND DHBAIXA IS NULL");
  ASSERT_EQ(V(aberto.arg(QStringLiteral("COUNT(*)"))).toInt(), 1);
  EXPECT_EQ(D(aberto.arg(QStringLiteral("VLRDESDOB"))), Dc("45.75"));
  EXPECT_EQ(V(aberto.arg(QStringLiteral("NUMNOTA"))).toLongLong(), 1001);

  // 8. The rest written off as the window proposes it.
  const qint64 resto = V(aberto.arg(QStringLiteral("NUFIN"))).toLongLong();
  mov.btnAplicar->click();
  QApplication::processEvents();
  ASSERT_TRUE(vaiAoTitulo(resto)) << Mensagens().join(QLatin1Char('|')).toStdString();
  auto total = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    mostrado = Decimal::De(b.queBaixa->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat()).ArredondaLonge(2);
    Foto(b, "primeira_venda_09_baixa_resto.png");
    b.btnOK->click();
  });
  mov.btnBaixa->click();
  QApplication::processEvents();
  EXPECT_EQ(mostrado, Dc("45.75"));
  EXPECT_EQ(V(aberto.arg(QStringLiteral("COUNT(*)"))).toInt(), 0);
  EXPECT_EQ(D(titulos.arg(QStringLiteral("SUM(VLRBAIXA)"))), Dc("145.75"));

  // 9. The note printed from the header's menu ("Imprimir nota...") with
  // the starter print model of its counter: its printer is a text file
  // beside the models, shown once printed.
  principal->mdiArea->setActiveSubWindow(sub);
  QApplication::processEvents();
  QAction* imprimir = cab->Entrada(QStringLiteral("Imprimir nota..."));
  ASSERT_NE(imprimir, nullptr);
  // The header's menu, opened: its entries follow the note's state.
  emit cab->popProp->aboutToShow();
  ASSERT_TRUE(imprimir->isEnabled());
  script.script.shown.clear();
  imprimir->trigger();
  QApplication::processEvents();
  // At most the notice of the temporary folder the printer uses.
  QStringList mensagens = Mensagens();
  mensagens.removeIf([](const QString& m) { return m.startsWith(QStringLiteral("Diretório do parâmetro PATHTEMP")); });
  EXPECT_TRUE(mensagens.isEmpty()) << mensagens.join(QLatin1Char('|')).toStdString();
  const QString impressa = pasta.filePath(QStringLiteral("dados-iniciais/modelos/nota-impressa.txt"));
  ASSERT_TRUE(QFileInfo::exists(impressa));
  const QString texto = os::ReadTextLines(impressa).join(QLatin1Char('\n'));
  EXPECT_TRUE(texto.contains(QStringLiteral("NOTA 0000001001"))) << texto.toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("MERCEARIA SÃO JOÃO LTDA"))) << texto.toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("145,75"))) << texto.toStdString();
  ASSERT_TRUE(TfrmHTML::Existe());
  TfrmHTML& visualizacao = TfrmHTML::Instancia();
  EXPECT_TRUE(visualizacao.isVisible());
  EXPECT_TRUE(visualizacao.WebBrowser->toPlainText().contains(QStringLiteral("TOTAL DA NOTA")))
      << visualizacao.WebBrowser->toPlainText().toStdString();
  // Titled as the document, in a fixed-pitch font (a text template keeps
  // its columns), closed by Esc.
  EXPECT_EQ(visualizacao.windowTitle(), QStringLiteral("nota-impressa.txt"));
  EXPECT_TRUE(QFontInfo(visualizacao.WebBrowser->document()->defaultFont()).fixedPitch());
  Foto(visualizacao, "primeira_venda_10_impressao.png");
  QApplication::setActiveWindow(&visualizacao);
  QTest::keyClick(&visualizacao, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(TfrmHTML::Existe() && TfrmHTML::Instancia().isVisible());
}

// The check digits of a CNPJ and of a bar code's general digit, worked out
// apart from the program: modulo 11 with weights 2..9 from the right (CNPJ:
// a remainder below 2 gives 0; bar code: 0, 10 and 11 give 1).
bool CnpjConfere(const QString& c) {
  if (c.size() != 14) return false;
  auto digito = [&](int n) {
    int soma = 0;
    for (int i = 0; i < n; ++i) soma += c.at(n - 1 - i).digitValue() * (2 + i % 8);
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
  };
  return digito(12) == c.at(12).digitValue() && digito(13) == c.at(13).digitValue();
}
bool CodigoBarrasConfere(const QString& codigo) {
  if (codigo.size() != 44) return false;
  const QString sem = codigo.left(4) + codigo.mid(5);
  int soma = 0;
  for (int i = 0; i < sem.size(); ++i) soma += sem.at(sem.size() - 1 - i).digitValue() * (2 + i % 8);
  const int r = 11 - soma % 11;
  return codigo.at(4).digitValue() == (r == 0 || r == 10 || r == 11 ? 1 : r);
}

// A shop's day from the same fresh start, each step from the menus: the
// starter company has its CNPJ, registration and address; a partner
// imported with its address and document buys on "30 DIAS BOLETO" with
// the NF-e operation type; the note is confirmed with its ICMS, PIS and
// COFINS from the starter tax rules, its NF-e sent from the central's
// selection page to the simulated NF-e server, authorised and its DANFE
// written as PDF; its boleto printed with the bar code and the typeable
// line; the month's fiscal books, state file and digital book file hold the
// sale; a truck's transport note weighed twice on the simulated scale; a
// contract saved with its contact; the cash register opened on the
// simulated fiscal printer.
TEST_P(FirstSaleE2E, UmDiaDaLojaPelasTelas) {
  script.script.Push(ui::mrYes);
  auto janela = Janela();
  QApplication::processEvents();
  ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFTOP")).toInt(), 9) << Mensagens().join(QLatin1Char('|')).toStdString();
  // The starter company, written into the row every new database has.
  const QString cnpj = V(QStringLiteral("SELECT CGC FROM TSIEMP WHERE CODEMP = 1")).toString();
  EXPECT_TRUE(CnpjConfere(cnpj)) << cnpj.toStdString();
  EXPECT_EQ(V(QStringLiteral("SELECT INSCESTAD FROM TSIEMP WHERE CODEMP = 1")).toString(), QStringLiteral("110224339016"));
  EXPECT_EQ(V(QStringLiteral("SELECT C.CODMUNFIS FROM TSIEMP E JOIN TSICID C ON C.CODCID = E.CODCID WHERE E.CODEMP = 1")).toInt(),
            3550308);
  EXPECT_EQ(V(QStringLiteral("SELECT NFE FROM TGFEMP WHERE CODEMP = 1")).toString().trimmed(), QStringLiteral("1"));
  EXPECT_EQ(dm->ParamTextoUsuario(QStringLiteral("EMPFUNCBAL")).trimmed(), QStringLiteral("1"));
  // A company section naming a column the table lacks is refused whole.
  EXPECT_EQ(dvtest::MensagemDe([&] {
              dadosIniciais::AplicaEmpresa(*dm, {{QStringLiteral("TSIEMP"), {{QStringLiteral("CGC"), QStringLiteral("1")},
                                                                             {QStringLiteral("NAOEXISTE"), QStringLiteral("x")}}}});
            }),
            QStringLiteral("A tabela TSIEMP não tem a coluna NAOEXISTE (seção [Empresa TSIEMP] dos dados iniciais)."));
  EXPECT_EQ(V(QStringLiteral("SELECT CGC FROM TSIEMP WHERE CODEMP = 1")).toString(), cnpj);

  // The partner with what its NF-e needs (the address by name, the city
  // with its state), the product with its NCM.
  ImportaArquivo(QStringLiteral("TGFPAR"), QStringLiteral("parceiros.txt"),
                 {"CODPARC", "NOMEPARC", "RAZAOSOCIAL", "CLIENTE", "TIPPESSOA", "CGC_CPF", "IDENTINSCESTAD", "CODEND",
                  "NUMEND", "CODBAI", "CODCID", "CEP"},
                 {QStringLiteral("7;MERCEARIA SÃO JOÃO LTDA;MERCEARIA SÃO JOÃO COMÉRCIO DE ALIMENTOS LTDA;S;J;"
                                 "11222333000181;110042490114;RUA DAS FLORES;55;CENTRO;SÃO PAULO#SP;01002000")});
  // The address typed by name found the starter street, district and city.
  EXPECT_EQ(V(QStringLiteral("SELECT CODEND + 10 * CODBAI + 100 * CODCID FROM TGFPAR WHERE CODPARC = 7")).toInt(), 111);
  ImportaArquivo(QStringLiteral("TGFPRO"), QStringLiteral("produtos.txt"), {"CODPROD", "DESCRPROD", "CODVOL", "CODGRUPOPROD", "NCM", "ORIGPROD", "TIPSUBST"},
                 {QStringLiteral("1;CAFÉ TORRADO 500G;UN;1;09012100;0;N"), QStringLiteral("2;CAFÉ VERDE EM GRÃOS;KG;1;09011110;0;N")});

  TfrmPrincipal* principal = Principal(*janela);
  ASSERT_NE(principal, nullptr);
  QMdiSubWindow* sub = AbreDoMenu(*principal, QStringLiteral("TfrmResumoV"));
  ASSERT_NE(sub, nullptr);
  auto* central = qobject_cast<TfrmCentral*>(sub->widget());
  ASSERT_NE(central, nullptr);
  central->btnNovaNota->click();
  QApplication::processEvents();
  TfrmResumo* cab = central->Resumo;
  ASSERT_NE(cab, nullptr);
  script.script.shown.clear();
  DigitaCampo(*cab, "CODTIPOPER", QStringLiteral("1120"));
  DigitaCampo(*cab, "CODPARC", QStringLiteral("7"));
  DigitaCampo(*cab, "CODTIPVENDA", QStringLiteral("3"));
  // The NF-e's series, the one of the starter counter of document model 55.
  DigitaCampo(*cab, "SERIENOTA", QStringLiteral("1"));
  QAction* ok = EditarOk(*principal);
  ASSERT_NE(ok, nullptr);
  ok->trigger();
  QApplication::processEvents();
  ASSERT_EQ(cab->queTGFCAB->State(), db::DataSetState::Browse) << Mensagens().join(QLatin1Char('|')).toStdString();
  const qint64 nuNota = cab->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  cab->popProdutosClick();
  auto* grade = dynamic_cast<TfrmNotaItensGrade*>(cab->ItensProdutos);
  ASSERT_NE(grade, nullptr);
  QTest::keyClick(grade->gri1, Qt::Key_Insert);
  // The product, Tab, the quantity, Tab, the price: each Tab lands in the
  // next cell to type, with its editor open.
  DigitaCelula(*grade, "CODPROD", QStringLiteral("1"));
  auto emEdicao = [&](const char* campo) {
    EXPECT_EQ(grade->modelo->FieldAt(grade->gri1->currentIndex().column())->FieldName(), QLatin1String(campo));
    QWidget* foco = QApplication::focusWidget();
    EXPECT_TRUE(qobject_cast<QLineEdit*>(foco) && grade->gri1->viewport()->isAncestorOf(foco)) << campo;
  };
  emEdicao("QTDNEG");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  emEdicao("VLRUNIT");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("25,25"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // Down stores the row.
  grade->gri1->setFocus();
  QTest::keyClick(grade->gri1, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(nuNota)).toInt(), 1)
      << Mensagens().join(QLatin1Char('|')).toStdString();
  Foto(*principal, "dia_01_venda_nfe.png");
  // The NF-e server: the simulated one, its address in the setting
  // IPSERVNFE (the confirmation of an NF-e sends its lot).
  devices::TServidorNFeSimulado servidor;
  ASSERT_TRUE(servidor.Ouvindo());
  dadosIniciais::AplicaParametros(*dm, {{QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta())}});
  const QStringList avisos = Confirma(*cab);
  EXPECT_TRUE(avisos.isEmpty()) << avisos.join(QLatin1Char('|')).toStdString();
  const QString daNota = QStringLiteral(" FROM TGFCAB WHERE NUNOTA = %1").arg(nuNota);
  ASSERT_EQ(V(QStringLiteral("SELECT STATUSNOTA") + daNota).toString(), QStringLiteral("L"))
      << Mensagens().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(D(QStringLiteral("SELECT VLRNOTA") + daNota), Dc("101"));
  EXPECT_EQ(V(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = %1").arg(nuNota)).toInt(), 5102);
  // Its title, due in 30 days on the boleto account.
  EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE CODCTABCOINT = 3 AND NUNOTA = %1").arg(nuNota)).toInt(), 1);
  Foto(*principal, "dia_02_confirmada.png");
  // The item's taxes by the starter rules, worked out by hand on 101,00:
  // ICMS 18 % = 18,18 (situation 00), PIS 0,65 % = 0,6565 -> 0,66 and
  // COFINS 3 % = 3,03 (situation 01).
  {
    const QString din = QStringLiteral("SELECT %1 FROM TGFDIN WHERE NUNOTA = %2 AND SEQUENCIA = 1 AND CODIMP = %3");
    for (const auto& [codImp, valor, cst] : std::vector<std::tuple<int, const char*, int>>{{1, "18.18", 0}, {6, "0.66", 1}, {7, "3.03", 1}}) {
      SCOPED_TRACE(codImp);
      EXPECT_EQ(D(din.arg(QStringLiteral("VALOR")).arg(nuNota).arg(codImp)), Dc(valor));
      EXPECT_EQ(D(din.arg(QStringLiteral("BASERED")).arg(nuNota).arg(codImp)), Dc("101"));
      EXPECT_EQ(V(din.arg(QStringLiteral("COALESCE(CST, 0)")).arg(nuNota).arg(codImp)).toInt(), cst);
    }
    EXPECT_EQ(D(QStringLiteral("SELECT VLRICMS") + daNota), Dc("18.18"));
    // On the stored item too (the zero of its missing IPI clears nothing).
    EXPECT_EQ(D(QStringLiteral("SELECT VLRICMS FROM TGFITE WHERE NUNOTA = %1").arg(nuNota)), Dc("18.18"));
  }

  // The NF-e: the confirmation sent its lot to the server and fetched its
  // return, which authorised it; the XML is then mailed to the partner,
  // which has no e-mail for it: said, the note stays authorised. The
  // central's "Seleção" page of notes lists the sale and writes the DANFE
  // of the authorised note as PDF.
  {
    EXPECT_TRUE(Mensagens().join(QLatin1Char('|')).contains(QStringLiteral("E-mail do parceiro ou da transportadora não está preenchido.")))
        << Mensagens().join(QLatin1Char('|')).toStdString();
    auto* arvore = central->findChild<QTreeWidget*>();
    ASSERT_NE(arvore, nullptr);
    for (QTreeWidgetItem* item : arvore->findItems(QStringLiteral("Sele"), Qt::MatchStartsWith | Qt::MatchRecursive))
      if (item->parent() && item->parent()->text(0).startsWith(QStringLiteral("Nota"))) arvore->setCurrentItem(item);
    QApplication::processEvents();
    TfrmSelecao* selecao = central->Selecao(QLatin1Char('V'));
    ASSERT_NE(selecao, nullptr);
    selecao->btnAplicarClick();
    auto marca = [&] {
      for (int l = 0; l < selecao->queSel->RecordCount(); ++l)
        if (selecao->NuNotaDaLinha(l) == nuNota) selecao->MarcaLinha(l);
    };
    auto statusNFe = [&] { return V(QStringLiteral("SELECT STATUSNFE") + daNota).toString().trimmed(); };
    EXPECT_EQ(statusNFe(), QStringLiteral("A")) << Mensagens().join(QLatin1Char('|')).toStdString();
    Foto(*principal, "dia_03_nfe_autorizada.png");
    // The document the server received keeps the layout's rules, with the
    // company's CNPJ and the item's ICMS, PIS and COFINS.
    QString documento;
    for (const auto& p : servidor.Pedidos())
      if (p.xml.contains(QStringLiteral("<infNFe"))) documento = p.xml;
    ASSERT_FALSE(documento.isEmpty());
    regrasDocumentoNFe::RegrasDoDocumento(documento);
    EXPECT_TRUE(documento.contains(QStringLiteral("<CNPJ>") + cnpj + QStringLiteral("</CNPJ>")));
    // The item's code: the product's own number (no code for the NF-e was typed).
    EXPECT_TRUE(documento.contains(QStringLiteral("<cProd>1</cProd>"))) << documento.toStdString();
    EXPECT_TRUE(documento.contains(QStringLiteral("<ICMS00>"))) << documento.toStdString();
    EXPECT_TRUE(documento.contains(QStringLiteral("<vICMS>18.18</vICMS>"))) << documento.toStdString();
    EXPECT_TRUE(documento.contains(QStringLiteral("<vPIS>0.66</vPIS>"))) << documento.toStdString();
    EXPECT_TRUE(documento.contains(QStringLiteral("<vCOFINS>3.03</vCOFINS>"))) << documento.toStdString();
    ASSERT_TRUE(selecao->queSel->Locate({QStringLiteral("NUNOTA")}, {nuNota}));
    marca();
    script.script.openedDocuments.clear();
    selecao->mnuImpNotaClick();
    ASSERT_FALSE(script.script.openedDocuments.isEmpty()) << Mensagens().join(QLatin1Char('|')).toStdString();
    const QString pdf = script.script.openedDocuments.last();
    EXPECT_TRUE(pdf.endsWith(QStringLiteral("DANFE_%1.pdf").arg(nuNota))) << pdf.toStdString();
    EXPECT_TRUE(LeArquivo(pdf).startsWith("%PDF")) << pdf.toStdString();
    if (auto* nfe = qobject_cast<TdmNFEFiscal*>(dmNFE.data()); nfe && !nfe->DANFE().RelatorioDanfe.isEmpty()) {
      rel::Documento danfe;
      nfe->ImprimeRelatorioDanfe(danfe);
      if (!danfe.paginas.isEmpty()) {
        QImage imagem(nfe->DANFE().RelatorioDanfe.first()->TamanhoPagina(), QImage::Format_RGB32);
        imagem.fill(Qt::white);
        {
          QPainter p(&imagem);
          rel::DesenhaPagina(p, danfe.paginas.first());
        }
        dvtest::Foto(QPixmap::fromImage(imagem), QStringLiteral("dia_04_danfe.png"));
      }
    }
    dadosIniciais::AplicaParametros(*dm, {{QStringLiteral("IPSERVNFE"), QStringLiteral("localhost")}});
    // Back to the note's header for its boleto.
    for (QTreeWidgetItem* item : arvore->findItems(QStringLiteral("Cabe"), Qt::MatchStartsWith | Qt::MatchRecursive)) {
      QTreeWidgetItem* raiz = item;
      while (raiz->parent()) raiz = raiz->parent();
      if (raiz->text(0).startsWith(QStringLiteral("Nota"))) arvore->setCurrentItem(item);
    }
    QApplication::processEvents();
  }

  // The boleto, from the header's menu: bank 341's bar code and typeable
  // line on the title and in the printed boleto, shown once printed.
  {
    // The NF-e's number, given when its lot was made, is on its title too.
    EXPECT_EQ(V(QStringLiteral("SELECT NUMNOTA FROM TGFFIN WHERE NUNOTA = %1").arg(nuNota)).toLongLong(), 1001);
    ImprimeBoleto(*cab);
    const QString titulo = QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUNOTA = ") + QString::number(nuNota);
    const QString codigo = V(titulo.arg(QStringLiteral("CODIGOBARRA"))).toString().trimmed();
    const QString linha = V(titulo.arg(QStringLiteral("LINHADIGITAVEL"))).toString().trimmed();
    EXPECT_TRUE(CodigoBarrasConfere(codigo)) << codigo.toStdString() << " " << Mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(codigo.left(3), QStringLiteral("341"));
    EXPECT_EQ(codigo.mid(9, 10), QStringLiteral("0000010100"));
    const QString impresso = os::ReadTextLines(pasta.filePath(QStringLiteral("dados-iniciais/modelos/boleto-impresso.txt")))
                                 .join(QLatin1Char('\n'));
    EXPECT_FALSE(linha.isEmpty());
    EXPECT_TRUE(impresso.contains(linha)) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(codigo)) << impresso.toStdString();
    if (TfrmHTML::Existe()) {
      Foto(TfrmHTML::Instancia(), "dia_05_boleto.png");
      TfrmHTML::Instancia().close();
    }
  }

  // The month's files: "Geração ICMS/IPI..." writes the sale into the
  // fiscal books; "Sintegra..." and "SPED Fiscal (EFD)..." write the
  // month with it.
  const QDate hoje = os::ToQDate(dm->DataServidor());
  const QDate primeiro(hoje.year(), hoje.month(), 1), ultimo(hoje.year(), hoje.month(), hoje.daysInMonth());
  // Each window on company 1 and the month.
  auto doMes = [&](auto& janela, TPesqDuplo& empresa) {
    empresa.SetText(QStringLiteral("1"));
    janela.datIni->SetValue(os::FromQDate(primeiro));
    janela.datFim->SetValue(os::FromQDate(ultimo));
    script.script.shown.clear();
  };
  {
    auto* livros = AbreTela<TfrmGeracao>(*principal, "TfrmGeracao");
    ASSERT_NE(livros, nullptr);
    doMes(*livros, *livros->pesEmp);
    livros->btnNotas->click();
    QApplication::processEvents();
    EXPECT_GE(V(QStringLiteral("SELECT COUNT(*) FROM TGFLIV WHERE NUNOTA = %1").arg(nuNota)).toInt(), 1)
        << Mensagens().join(QLatin1Char('|')).toStdString();
    Foto(*principal, "dia_06_livros.png");
    FechaTela(*livros);
  }
  {
    auto* sintegra = AbreTela<TfrmSintegra>(*principal, "TfrmSintegra");
    ASSERT_NE(sintegra, nullptr);
    doMes(*sintegra, *sintegra->pesEmpresa);
    sintegra->dirEntrada->setText(pasta.path());
    sintegra->ediArqEntrada->setText(QStringLiteral("sintegra.txt"));
    sintegra->ediResponsavel->setText(QStringLiteral("CAIXA"));
    sintegra->btnOK->click();
    QApplication::processEvents();
    const QString arquivo = QString::fromLatin1(LeArquivo(pasta.filePath(QStringLiteral("sintegra.txt"))));
    EXPECT_TRUE(arquivo.startsWith(QStringLiteral("10") + cnpj)) << arquivo.left(200).toStdString()
                                                                   << Mensagens().join(QLatin1Char('|')).toStdString();
    // Register 50 of the sale: the partner's CNPJ, the note's number.
    EXPECT_TRUE(TemLinha(arquivo, QStringLiteral("5011222333000181"), QStringLiteral("001001")))
        << arquivo.toStdString() << sintegra->NotasFora.join(QLatin1Char('|')).toStdString();
    Foto(*principal, "dia_07_sintegra.png");
    FechaTela(*sintegra);
  }
  {
    auto* efd = AbreTela<TfrmEFD>(*principal, "TfrmEFD");
    ASSERT_NE(efd, nullptr);
    doMes(*efd, *efd->pesEmpresa);
    efd->ediDiretorio->setText(pasta.path());
    efd->ediArquivo->setText(QStringLiteral("efd.txt"));
    efd->btnOK->click();
    QApplication::processEvents();
    const QString arquivo = QString::fromLatin1(LeArquivo(pasta.filePath(QStringLiteral("efd.txt"))));
    EXPECT_TRUE(arquivo.startsWith(QStringLiteral("|0000|"))) << arquivo.left(300).toStdString()
                                                               << Mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(arquivo.contains(QStringLiteral("|") + cnpj + QStringLiteral("|"))) << arquivo.left(300).toStdString();
    // The sale's C100 with its number.
    EXPECT_TRUE(TemLinha(arquivo, QStringLiteral("|C100|1|0|"), QStringLiteral("|1001|"))) << arquivo.toStdString();
    Foto(*principal, "dia_08_efd.png");
    FechaTela(*efd);
  }

  // A truck weighed. Its transport note: "Central de Armazéns Gerais" >
  // "Entradas...", "Novo", the starter transport operation type 1300, the
  // partner and the starter truck 1 (its driver comes with it), saved; the
  // item the truck brings, 20.000 kg of green coffee. Then "Armazém" >
  // "Pesagem...": the plate, "Localizar"; the first start of the scale asks
  // for its settings ("Configurações": port COM1, "Simulador"); the loaded
  // truck on the simulated scale reads 32.000 kg, "Confirmar"; back empty,
  // 12.180 kg, "Confirmar": the net weight is 32.000 - 12.180 = 19.820 kg.
  {
    QMdiSubWindow* subEntradas = AbreDoMenu(*principal, QStringLiteral("TfrmResumoN"));
    ASSERT_NE(subEntradas, nullptr);
    auto* entradas = qobject_cast<TfrmCentral*>(subEntradas->widget());
    ASSERT_NE(entradas, nullptr);
    QApplication::setActiveWindow(principal);
    entradas->btnNovaNota->click();
    QApplication::processEvents();
    TfrmResumo* transporte = entradas->Resumo;
    ASSERT_NE(transporte, nullptr);
    script.script.shown.clear();
    DigitaCampo(*transporte, "CODTIPOPER", QStringLiteral("1300"));
    DigitaCampo(*transporte, "CODPARC", QStringLiteral("7"));
    DigitaCampo(*transporte, "NUMNOTA", QStringLiteral("4711"));
    // The truck, in the header's "Transporte" panel: its driver follows.
    transporte->btnTransporteClick();
    DigitaCampo(*transporte, "CODVEICULO", QStringLiteral("1"), transporte->dbiTransporte);
    EXPECT_EQ(transporte->queTGFCAB->FieldByName(QStringLiteral("CODMOTORISTA")).AsInteger(), 9000);
    QAction* okTransporte = EditarOk(*principal);
    ASSERT_NE(okTransporte, nullptr);
    okTransporte->trigger();
    QApplication::processEvents();
    ASSERT_EQ(transporte->queTGFCAB->State(), db::DataSetState::Browse) << Mensagens().join(QLatin1Char('|')).toStdString();
    const qint64 nuTransporte = transporte->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    transporte->popProdutosClick();
    auto* itens = dynamic_cast<TfrmNotaItensGrade*>(transporte->ItensProdutos);
    ASSERT_NE(itens, nullptr);
    DigitaItem(*itens, QStringLiteral("2"), QStringLiteral("20000"), QStringLiteral("1,00"));
    if (HasFatalFailure()) return;
    ASSERT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(nuTransporte)).toInt(), 1)
        << Mensagens().join(QLatin1Char('|')).toStdString();
    Foto(*principal, "dia_09_nota_transporte.png");
    FechaTela(*entradas);
    QApplication::processEvents();

    // The scale: the station's first weighing finds no settings file.
    QFile::remove(balanca::CaminhoConfig(balanca::kArquivoCarga));
    const auto semSimulador = qScopeGuard([] {
      os::SettingsStore::DeleteValue(QStringLiteral("Balanca"), QStringLiteral("Simulador"));
    });
    dispositivos::TBalancaDLLSimulada& escala = balanca::BalancaSimulada();
    script.script.shown.clear();
    auto* pesagem = AbreTela<TfrmPesagemCaminhao>(*principal, "TfrmPesagem");
    ASSERT_NE(pesagem, nullptr) << Mensagens().join(QLatin1Char('|')).toStdString();
    // Each weighing: the plate, "Localizar", the scale's reading shown,
    // "Confirmar" (the poll the window's timer makes each second, made at
    // once).
    int configuracoes = 0;
    auto config = dvtest::QuandoModal<TfrmConfig>([&](TfrmConfig& c) {
      ++configuracoes;
      c.gruPortaSerial->button(0)->setChecked(true);
      c.chkSimulador->setChecked(true);
      Foto(c, "dia_10_balanca_configuracoes.png");
      c.btnOK->click();
    });
    auto pesa = [&](const char* leitura, QLineEdit* onde, const char* foto) {
      escala.liquido = QLatin1String(leitura);
      pesagem->ediPlaca->setText(QStringLiteral("ABC1D23"));
      script.script.shown.clear();
      pesagem->btnLocalizar->click();
      QApplication::processEvents();
      ASSERT_EQ(pesagem->NuNota, nuTransporte) << Mensagens().join(QLatin1Char('|')).toStdString();
      ASSERT_NE(pesagem->Conexao(), nullptr) << Mensagens().join(QLatin1Char('|')).toStdString();
      pesagem->Conexao()->Poll();
      EXPECT_EQ(onde->text(), QLatin1String(leitura));
      Foto(*principal, foto);
      pesagem->btnOK->click();
      QApplication::processEvents();
      EXPECT_EQ(Mensagens().value(0), QStringLiteral("Pesagem efetuada com sucesso."))
          << Mensagens().join(QLatin1Char('|')).toStdString();
    };
    pesa("32000", pesagem->ediPesoBruto, "dia_11_primeira_pesagem.png");
    if (HasFatalFailure()) return;
    EXPECT_EQ(configuracoes, 1);
    EXPECT_TRUE(balanca::UsaSimulador());
    pesa("12180", pesagem->ediTara, "dia_12_segunda_pesagem.png");
    if (HasFatalFailure()) return;
    const QString daPesagem = QStringLiteral("SELECT %2 FROM TGAPCA WHERE NUNOTA = %1").arg(nuTransporte);
    EXPECT_EQ(D(daPesagem.arg(QStringLiteral("PESOBRUTO"))), Dc("32000"));
    EXPECT_EQ(D(daPesagem.arg(QStringLiteral("TARA"))), Dc("12180"));
    EXPECT_EQ(D(daPesagem.arg(QStringLiteral("PESOLIQ"))), Dc("19820"));
    EXPECT_EQ(V(daPesagem.arg(QStringLiteral("CODVEICULO * 10000 + CODPARCTRANSP"))).toLongLong(), 19000);
    // The transport note is weighed: no longer pending, and no longer found.
    EXPECT_EQ(V(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = %1").arg(nuTransporte)).toString(), QStringLiteral("N"));
    pesagem->ediPlaca->setText(QStringLiteral("ABC1D23"));
    script.script.shown.clear();
    pesagem->btnLocalizar->click();
    EXPECT_TRUE(Mensagens().contains(QStringLiteral("Não foi encontrado nota com veículo desta placa.")))
        << Mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(configuracoes, 1);
    FechaTela(*pesagem);
    QApplication::processEvents();
  }

  // A service contract: the partner's contact typed in the central's
  // "Ficha de Parceiro" > "Contatos (Alt+7)", "Editar" > "Incluir" (the
  // sheet inserts under the user's rights, as in the partner card);
  // "Serviços" > "Contratos...", "Incluir", the date, company, partner and
  // centre typed: "Ok" without the contact is refused, with it the
  // contract is saved, its empty memos stored as nothing.
  {
    auto itemDoMenu = [&](const QString& texto) -> QAction* {
      if (QAction* m = MenuEditar(*principal))
        for (QAction* a : m->menu()->actions())
          if (a->text().remove(QLatin1Char('&')) == texto) return a;
      return nullptr;
    };
    principal->mdiArea->setActiveSubWindow(sub);
    QApplication::processEvents();
    auto* arvore = central->findChild<QTreeWidget*>();
    ASSERT_NE(arvore, nullptr);
    const QList<QTreeWidgetItem*> contatos = arvore->findItems(QStringLiteral("Contatos"), Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_FALSE(contatos.isEmpty());
    script.script.shown.clear();
    arvore->setCurrentItem(contatos.first());
    QApplication::processEvents();
    QAction* incluir = itemDoMenu(QStringLiteral("Incluir"));
    ASSERT_NE(incluir, nullptr);
    EXPECT_TRUE(incluir->isEnabled()) << Mensagens().join(QLatin1Char('|')).toStdString();
    // The contact dialog, as its sheet shows it: the name typed, "Gravar".
    const auto execAntes = TfrmFCContatos::ExecutaCadCtt;
    const auto restaura = qScopeGuard([&] { TfrmFCContatos::ExecutaCadCtt = execAntes; });
    TfrmFCContatos::ExecutaCadCtt = [&](TfrmCadCtt& d) {
      d.show();
      d.ediNome->setFocus();
      QTest::keyClicks(d.ediNome, QStringLiteral("JOÃO DA SILVA"));
      d.ediNome->Sair();
      Foto(d, "dia_13_contato.png");
      d.btnGravar->click();
      d.hide();
      return int(ui::mrOk);
    };
    // The sheet's insert opens the dialog and ends with a silent abort.
    Aciona(*incluir);
    // The dialog closed, the main window is the active one again.
    QApplication::setActiveWindow(principal);
    QApplication::processEvents();
    const qint64 contato =
        V(QStringLiteral("SELECT MAX(CODCONTATO) FROM TGFCTT WHERE CODPARC = 7 AND NOMECONTATO = 'JOÃO DA SILVA'")).toLongLong();
    ASSERT_GT(contato, 0) << Mensagens().join(QLatin1Char('|')).toStdString();

    // Its question of a list without filters: "Ok" lists them all.
    script.script.Push(ui::mrOk);
    AbreDoMenu(*principal, QStringLiteral("TfrmContratos"));
    auto* contratos = principal->findChild<TfrmContratosJanela*>();
    ASSERT_NE(contratos, nullptr) << Mensagens().join(QLatin1Char('|')).toStdString();
    QAction* incluirContrato = itemDoMenu(QStringLiteral("Incluir"));
    QAction* okContrato = EditarOk(*principal);
    ASSERT_TRUE(incluirContrato && okContrato);
    Aciona(*incluirContrato);
    auto digita = [&](const char* campo, const QString& texto) {
      auto* e = contratos->findChild<TTovDBEdit*>(QStringLiteral("edt") + QLatin1String(campo));
      ASSERT_NE(e, nullptr) << campo;
      e->setFocus();
      e->selectAll();
      QTest::keyClicks(e, texto);
      e->Sair();
      QApplication::processEvents();
    };
    digita("DTCONTRATO", hoje.toString(QStringLiteral("ddMMyyyy")));
    digita("CODEMP", QStringLiteral("1"));
    digita("CODPARC", QStringLiteral("7"));
    digita("CODCENCUS", QStringLiteral("10100"));
    script.script.shown.clear();
    Aciona(*okContrato);
    EXPECT_TRUE(Mensagens().contains(QStringLiteral("\"Contato\" deve ser informado.")))
        << Mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TCSCON")).toInt(), 0);
    digita("CODCONTATO", QString::number(contato));
    script.script.shown.clear();
    Aciona(*okContrato);
    EXPECT_EQ(V(QStringLiteral("SELECT CODCONTATO FROM TCSCON WHERE CODPARC = 7")).toLongLong(), contato)
        << Mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(V(QStringLiteral("SELECT COUNT(*) FROM TCSCON WHERE CODPARC = 7 AND OBSERVACOES IS NULL AND CLAUSCONTRATO IS NULL")).toInt(), 1);
    Foto(*principal, "dia_14_contrato.png");
    FechaTela(*contratos);
  }

  // The cash register, on the station's simulated fiscal printer (its
  // settings name the simulator, its record is imported from the shop's
  // file): "Ponto de Venda" > "Abertura de Caixa", account 2 "CAIXA PDV".
  {
    PreparaEstacaoDoCaixa();
    ImportaImpressoraDoCaixa();
    // A station that names a printer is a point of sale from its login on.
    dm->UsaECF = servicos::EstacaoUsaEcf();
    ASSERT_TRUE(dm->UsaECF);
    QApplication::setActiveWindow(principal);
    const int caixa = AbreCaixaNaTela(*principal, QStringLiteral("dia_15_caixa"));
    ASSERT_GT(caixa, 0);
    EXPECT_EQ(V(QStringLiteral("SELECT CODCTABCOINT FROM TGFCAI WHERE NUCAIXA = %1 AND DTFECHAMENTO IS NULL").arg(caixa)).toInt(), 2);
    principal->mdiArea->closeAllSubWindows();
    QApplication::processEvents();
  }
}

DV_DB_TEST_SUITE(FirstSaleE2E);

}  // namespace primeira_venda_test
