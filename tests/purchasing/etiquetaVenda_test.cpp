// The EPL2 sales label: the golden bytes of product 123 through a file
// port, the label's limits, the dialog's checks and its printer (one of the
// configured printers), the seller dialog and the tinted-paint dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "base/servicos/IDmImpressora.h"
#include "base/servicos/IDmSuvinil.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/purchasing/etiquetaVenda.h"
#include "commercial/purchasing/frmEtiqueta.h"
#include "commercial/purchasing/frmSelecionaVendedor.h"
#include "commercial/purchasing/frmSuvinilPreco.h"
#include "platform/db/Query.h"
#include "print/saidaBruta.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"

namespace {

using num::Decimal;
Decimal Dq(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// A file that cannot be opened reads as empty, the same as one with no bytes, so a check on
// whether the port was created has to use QFile::exists.
QByteArray LeArquivo(const QString& caminho) {
  QFile f(caminho);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A printer list of one label printer whose port is a file.
class ListaImpressoras : public TdmImpressora {
 public:
  ListaImpressoras(const QString& nome, const QString& caminho) { impressoras_.push_back({nome, caminho}); }
  // A known name gives its file path. An unknown one comes back unchanged, so the name itself is
  // then used as the path.
  QString CaminhoImpressora(const QString& nome) const override {
    for (const auto& i : impressoras_)
      if (i.Nome == nome) return i.Caminho;
    return nome;
  }
};

TEST(EtiquetaVenda, GoldenBytesThroughAFilePort) {
  QTemporaryDir dir;
  const QString porta = dir.filePath(QStringLiteral("lpt1.txt"));
  TSaidaBruta saida(porta);
  saida.Abre();
  TfrmEtiqueta::ImprimirEtiqueta(saida, 123, 7, 1, Dq("12.5"), QStringLiteral("UN"), QStringLiteral("CAFE 100% D'OURO"));
  // The output is closed before the file is read, so that the comparison sees the complete label.
  saida.Fecha();
  EXPECT_EQ(LeArquivo(porta), LeArquivo(dvtest::PastaFixtures() + QStringLiteral("/purchasing/etiqueta_venda_123.epl")));
  // The code is a hash sign, the product in five digits, the unit in two letters, the seller in
  // three digits and the quantity times 100 in five: 00123, UN, 007 and 01250 for 12.5. These
  // fixed widths are behind the limits on product, seller and unit tested below.
  EXPECT_EQ(etiquetaVenda::CodigoBarras({123, 7, Dq("12.5"), QStringLiteral("UN"), {}}), QStringLiteral("#00123UN00701250"));
}

TEST(EtiquetaVenda, RawOutputRefusesWhatItCannotOpen) {
  QTemporaryDir dir;
  // The folders above the port do not exist, so the file cannot be created and opening has to
  // fail.
  TSaidaBruta semPasta(dir.filePath(QStringLiteral("nao/existe/lpt1")));
  EXPECT_TRUE(dvtest::MensagemDe([&] { semPasta.Abre(); }).startsWith(QStringLiteral("Não foi possível abrir")));
  // Braces are needed here: with parentheses the line would declare a function instead of an
  // object.
  TSaidaBruta vazia{QString()};
  EXPECT_EQ(dvtest::MensagemDe([&] { vazia.Abre(); }), QStringLiteral("Impressora não informada."));
  // A path is never taken for a print queue.
  EXPECT_FALSE(TSaidaBruta::EhFila(dir.filePath(QStringLiteral("lpt1"))));
  // Discarded output leaves what was written before it, nothing more.
  const QString porta = dir.filePath(QStringLiteral("porta"));
  TSaidaBruta s(porta);
  s.Abre();
  s.Escreve("N\r\n");
  s.Descarta();
  EXPECT_EQ(LeArquivo(porta), QByteArray("N\r\n"));
}

TEST(EtiquetaVenda, Limits) {
  struct Caso {
    const char* nome;
    int prod, vend;
    const char* qtd;
    const char* unidade;
    const char* erro;  // empty: accepted
    const char* q5;
  } casos[] = {
      {"quantity 12,5", 123, 7, "12.5", "UN", "", "01250"},
      {"99,999 rounds to 100,00", 123, 0, "99.999", "UN", "", "10000"},
      {"zero quantity", 123, 7, "0", "UN", "Informe a quantidade!", ""},
      {"quantity 100", 123, 7, "100", "UN", "Valor fora do limite da etiqueta.", ""},
      {"negative quantity", 123, 7, "-1", "UN", "Valor fora do limite da etiqueta.", ""},
      {"blank unit", 123, 7, "1", "  ", "Informe a unidade!", ""},
      {"unit of three", 123, 7, "1", "CXA", "Valor fora do limite da etiqueta.", ""},
      {"product 100000", 100000, 7, "1", "UN", "Valor fora do limite da etiqueta.", ""},
      {"seller 1000", 123, 1000, "1", "UN", "Valor fora do limite da etiqueta.", ""},
  };
  // Zero counts as a quantity not yet given, while a negative one is out of range; likewise two
  // spaces count as a missing unit although they fill both places. An accepted label gives an
  // empty message.
  for (const Caso& c : casos) {
    const etiquetaVenda::TEtiqueta e{c.prod, c.vend, *Decimal::DeTexto(QString::fromLatin1(c.qtd)), QString::fromLatin1(c.unidade), {}};
    EXPECT_EQ(dvtest::MensagemDe([&] { etiquetaVenda::Valida(e); }), QString::fromUtf8(c.erro)) << c.nome;
    // The limit applies to the quantity before rounding: 99.999 is below 100 and passes, and its
    // 9999.9 hundredths then round to 10000.
    if (*c.q5) EXPECT_EQ(etiquetaVenda::Quantidade5(e.Quantidade), QLatin1String(c.q5)) << c.nome;
  }
}

// An empty class that gives these dialog tests a suite name of their own, so that the list of
// database engines at the end can be attached to them. The data module and the scripted messages
// come from the base class.
class EtiquetaDialogos : public DmTSITest {};

TEST_P(EtiquetaDialogos, SalesLabelDialogChecksAndPrintsOnAConfiguredPrinter) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('UN', 'UNIDADE')"));
  // The doubled quote is SQL escaping; the stored name is the same as in the file port test, so
  // both can be compared with the same expected label.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, ATIVO) VALUES (123, 'CAFE 100% D''OURO', 'UN', 'S')"));
  QTemporaryDir dir;
  const QString porta = dir.filePath(QStringLiteral("etiquetadora"));
  // Installed before the dialog is built, because its printer box is already filled when the
  // constructor ends.
  InstalaDmImpressora(std::make_unique<ListaImpressoras>(QStringLiteral("ETIQUETADORA"), porta));
  {
    TfrmEtiqueta dlg;
    // No typed path: only the configured printers.
    EXPECT_FALSE(dlg.ediImpressora->isEditable());
    const int etiquetadora = dlg.ediImpressora->findText(QStringLiteral("ETIQUETADORA"));
    // An index of -1 would clear the selection, and the checks below would then run without a
    // printer.
    ASSERT_GE(etiquetadora, 0);
    dlg.ediImpressora->setCurrentIndex(etiquetadora);
    // The checks run one at a time in a fixed order: first the product, then whether there is a
    // quantity, then its limit. Each step below supplies just what the last message asked for.
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnOKClick(); }), QStringLiteral("Informe um produto válido!"));
    dlg.pesProduto->setText(QStringLiteral("123"));
    // Setting the text from code does not move the focus, so the exit handler is called by hand;
    // after it the unit box is enabled for the product.
    dlg.pesProdutoExit();
    EXPECT_TRUE(dlg.looVolume->isEnabled());
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnOKClick(); }), QStringLiteral("Informe a quantidade!"));
    dlg.ediQtde->setText(QStringLiteral("100"));
    // The dialog reports the limit in its own words, before the label's general message could
    // appear.
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnOKClick(); }), QStringLiteral("Quantidade deve ser MENOR que 100,000"));
    EXPECT_FALSE(QFile::exists(porta));  // nothing opened while a check fails
    dlg.ediQtde->setText(QStringLiteral("12,5"));
    dlg.pesVendedor->setText(QStringLiteral("7"));
    dvtest::Foto(dlg, "etiqueta_venda.png");
    dlg.btnOKClick();
    // The last message recorded by the script is the one shown after printing, so reaching it
    // means that no check stopped the label.
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Impressão concluída!"));
    EXPECT_EQ(LeArquivo(porta), LeArquivo(dvtest::PastaFixtures() + QStringLiteral("/purchasing/etiqueta_venda_123.epl")));
    dlg.ediQtdeEtq->setText(QStringLiteral("0"));  // no label: the port is opened and closed
    dlg.btnOKClick();
    // Opening the port empties the file, so the label printed before is gone as well.
    EXPECT_TRUE(LeArquivo(porta).isEmpty());
    // The closing handler is called directly because the dialog is never shown. It stores the
    // chosen printer, which the next block reads back from the user's settings.
    dlg.FormClose();
  }
  {
    QStringList conf;
    dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("VdETIQUETA"), conf);
    EXPECT_TRUE(conf.contains(QStringLiteral("Impressora=ETIQUETADORA")));
  }
  // The printer list is shared by the whole program, so it is removed here; a later test would
  // otherwise print to a path in this test's temporary folder.
  InstalaDmImpressora(nullptr);
}

// A tinted-paint module that prices by the formula's letters.
class Tintas : public TdmSuvinil {
 public:
  // AZUL starts from 10 and any other formula from 20, so a wrong formula shows up as a different
  // price. D divides by the packaging's quantity and any other letter multiplies. The unnamed
  // arguments play no part.
  double PrecoFormula(int, const QString& controle, double quantidade, const QString& dm, const QString&) override {
    const double base = controle == QLatin1String("AZUL") ? 10 : 20;
    return dm == QLatin1String("D") ? base / quantidade : base * quantidade;
  }
};

TEST_P(EtiquetaDialogos, SellerAndTintedPaintDialogs) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFVEN (CODVEND, APELIDO, ATIVO) VALUES (7, 'JOANA', 'S')"));
  {
    TfrmSelecionaVendedor dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Seleção do Vendedor"));
    EXPECT_EQ(dlg.Codigo(), 0);  // opens empty
    // Q_UNUSED only discards the result; the call still runs and selects seller 7, so that Limpa
    // has something to clear.
    Q_UNUSED(dlg.Escolhe(7));
    dvtest::Foto(dlg, "seleciona_vendedor.png");
    dlg.Limpa();
    EXPECT_EQ(dlg.Codigo(), 0);
  }

  // Product 50 is kept in litres and has two packagings, of 3.6 and 18 litres. Its one formula is
  // entered at two locations on purpose, to check that the dialog lists it once.
  for (const char* sql : {"INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('L', 'LITRO')",
                          "INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('GL', 'GALAO')",
                          "INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('LT', 'LATA')",
                          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, ATIVO) VALUES (50, 'TINTA', 'L', 'S')",
                          "INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA, ATIVO)"
                          " VALUES (50, 'GL', ' ', 3.6, 'M', 'S')",
                          "INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA, ATIVO)"
                          " VALUES (50, 'LT', ' ', 18, 'M', 'S')",
                          "INSERT INTO TGFFCP (CODPROD, CODLOCAL, CONTROLE, VARIACAO) VALUES (50, 0, 'AZUL', 1)",
                          "INSERT INTO TGFFCP (CODPROD, CODLOCAL, CONTROLE, VARIACAO) VALUES (50, 1, 'AZUL', 1)"})
    dm->dba.ExecSQL(QString::fromLatin1(sql));
  // A factory is registered, not an object, and it has to be in place before the dialog asks for
  // prices.
  RegistroDmSuvinil::Registra([] { return new Tintas; });
  {
    TfrmSuvinilPreco dlg;
    // The two buttons have swapped roles: OK leaves the dialog and Cancel includes the product.
    // That is why the double click at the end gives mrCancel.
    EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("Sai&r"));
    EXPECT_EQ(dlg.btnCancela->text(), QStringLiteral("&Incluir"));
    dlg.Prepara(50);
    EXPECT_EQ(dlg.looControle->count(), 2);  // blank and the one formula
    EXPECT_FALSE(dlg.queTGFVOL->Active());  // no formula: no prices
    // Choosing the formula from code is enough to open the price query; position 0 is the blank
    // entry.
    dlg.looControle->setCurrentIndex(1);
    ASSERT_TRUE(dlg.queTGFVOL->Active());
    EXPECT_EQ(dlg.queTGFVOL->RecordCount(), 3);  // its own unit and two packagings
    // Locate also makes the GL row current, and the price and the chosen packaging below are read
    // from that row.
    ASSERT_TRUE(dlg.queTGFVOL->Locate(QStringLiteral("CODVOL"), {QStringLiteral("GL")}));
    // The packaging multiplies: 10 * 3.6 = 36.
    EXPECT_DOUBLE_EQ(dlg.queTGFVOL->FieldByName(QStringLiteral("PRECO")).AsFloat(), 36);
    EXPECT_EQ(dlg.FormulaEscolhida(), QStringLiteral("AZUL"));
    EXPECT_EQ(dlg.EmbalagemEscolhida(), QStringLiteral("GL"));
    dvtest::Foto(dlg, "preco_suvinil.png");
    dlg.looControleDropDown();  // choosing again: the prices wait for the choice
    EXPECT_FALSE(dlg.queTGFVOL->Active());
    // Closing the list ends the choice, so the double click that follows acts on a finished
    // selection.
    dlg.looControleCloseUp();
    dlg.griPrecoDblClick();
    EXPECT_EQ(dlg.result(), ui::mrCancel);  // "include"
  }
  // An empty factory takes the fake module out again, so that later tests do not get its prices.
  RegistroDmSuvinil::Registra({});
}

// Every TEST_P above runs once for each database engine that TestEngines returns, with the
// engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Motores, EtiquetaDialogos, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace
