// The product label dialog on a small database (both engines): the items of
// two notes listed per kind (summed per product, or per note), the printer
// kept per user and kind, the labels written to a configured printer whose
// port is a file, the label count edited in the list only, the OS-214
// format of one note through the service the note screens call, and the
// refusals.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>

#include "base/servicos/IDmImpressora.h"
#include "base/servicos/IFrmEtiqProduto.h"
#include "base/servicos/IDmEst.h"
#include "pricing/dmEstComercial.h"
#include "commercial/purchasing/frmEtiqProduto.h"
#include "commercial/purchasing/relEtqProduto.h"
#include "platform/os/ProgramFolder.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "print/codigoBarras.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace {
namespace frmEtiqProduto_test {

// Two configured printers whose ports are files of the test.
class Impressoras : public TdmImpressora {
 public:
  explicit Impressoras(const QString& pasta) {
    impressoras_ = {{QStringLiteral("ELTRON"), pasta + QStringLiteral("/eltron.prn")},
                    {QStringLiteral("MATRICIAL"), pasta + QStringLiteral("/matricial.prn")}};
  }
  QString CaminhoImpressora(const QString& nome) const override {
    for (const auto& i : impressoras_)
      if (i.Nome == nome) return i.Caminho;
    return nome;
  }
};

class ProductLabelsE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    InstalaDmImpressora(std::make_unique<Impressoras>(dir_.path()));
    Exec("UPDATE TSIEMP SET RAZAOSOCIAL = 'LOJA EXEMPLO LTDA' WHERE CODEMP = 1");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, ATIVO, MARCA, REFFORN)"
         " VALUES (123, 'TV 42\" LED', '7891234567895', 'UN', 'S', 'MARCA', 'FORN-99')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, ATIVO) VALUES (124, 'CABO', '', 'UN', 'S')");
    for (int n : {10, 11}) {
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODEMPNEGOC, CODTIPOPER, DHTIPOPER,"
                                     " TIPMOV, DTNEG) VALUES (:N, :N, 1, 1, 10, '2024-01-01', 'C', '2026-12-16')"),
                      {{QStringLiteral("N"), {n}}});
      Item(n, 1, 123, 2);
    }
    Item(10, 2, 124, 1.5);
  }
  void TearDown() override {
    etiquetasProduto::VisualizaEtiquetas() = visualiza_;
    etiquetasProduto::ImprimeEtiquetas() = imprime_;
    InstalaDmImpressora(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Item(int nunota, int seq, int prod, double qtd) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                   " QTDNEG, VLRUNIT, VLRTOT, CODVOL) VALUES (:N, :S, 1, :P, 1, ' ', :Q, 1, 1, 'UN')"),
                    {{QStringLiteral("N"), {nunota}},
                     {QStringLiteral("S"), {seq}},
                     {QStringLiteral("P"), {prod}},
                     {QStringLiteral("Q"), {qtd}}});
  }
  std::unique_ptr<compras::TfrmEtiqProduto> Dialogo(int tipo, const char* notas) {
    auto d = std::make_unique<compras::TfrmEtiqProduto>();
    d->TipoEtiqueta = tipo;
    d->Notas = QString::fromLatin1(notas);
    d->FormShow();
    return d;
  }
  QByteArray Porta(const char* nome) {
    QFile f(dir_.filePath(QLatin1String(nome)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(sem arquivo)");
  }
  // What the page kinds showed: each layout's rows, pages and PDF; the
  // preview and the printer replaced by a recorder.
  struct TMostrado {
    QString titulo, impressora;
    int linhas = 0;
    QList<rel::Pagina> paginas;
    QByteArray pdf;
    QList<QVariantMap> dados;
  };
  QList<TMostrado> mostrados;
  void GravaMostrados() {
    auto grava = [this](rel::Relatorio& r, const QString& impressora) {
      TMostrado m;
      m.titulo = r.titulo;
      m.impressora = impressora;
      m.linhas = r.dados->RecordCount();
      for (r.dados->First(); !r.dados->Eof(); r.dados->Next()) {
        QVariantMap linha;
        for (const QString& n : r.dados->FieldNames()) linha[n] = r.dados->FieldByName(n).Value();
        m.dados << linha;
      }
      rel::Documento doc;
      rel::Motor(r).Imprime(doc);
      m.paginas = doc.paginas;
      const QString arquivo = dir_.filePath(QStringLiteral("etiquetas.pdf"));
      etiquetasProduto::GravaPdf(r, arquivo);
      QFile f(arquivo);
      if (f.open(QIODevice::ReadOnly)) m.pdf = f.readAll();
      mostrados << m;
    };
    etiquetasProduto::VisualizaEtiquetas() = [grava](rel::Relatorio& r) { grava(r, QString()); };
    etiquetasProduto::ImprimeEtiquetas() = grava;
  }
  // The controls of a name printed on the pages, with a picture.
  static int Figuras(const TMostrado& m, const char* controle) {
    int n = 0;
    for (const rel::Pagina& p : m.paginas)
      for (const rel::Item& it : p.itens) n += it.controle == QLatin1String(controle) && !it.imagem.isEmpty();
    return n;
  }
  QTemporaryDir dir_;
  std::function<void(rel::Relatorio&)> visualiza_ = etiquetasProduto::VisualizaEtiquetas();
  std::function<void(rel::Relatorio&, const QString&)> imprime_ = etiquetasProduto::ImprimeEtiquetas();
};

// The bar codes drawn for the page layouts: Code 128 set B with its check
// character, and EAN-13 in the parity of its leading digit.
TEST(CodigoBarrasEtiquetas, Code128AndEan13) {
  // "A": start B (104), A (33), check (104 + 33) % 103 = 34, stop.
  EXPECT_EQ(codbar::ModulosCode128B(QStringLiteral("A")),
            QStringLiteral("11010010000" "10100011000" "10001011000" "1100011101011"));
  EXPECT_TRUE(codbar::ModulosCode128B(QStringLiteral("é")).isEmpty());
  const QString ean = codbar::ModulosEAN13(QStringLiteral("7891234567895"));
  ASSERT_EQ(ean.size(), 95);
  // Guard, then 8 in set A and 9 in set B (the parity of a leading 7).
  EXPECT_TRUE(ean.startsWith(QStringLiteral("101" "0110111" "0010111")));
  EXPECT_TRUE(ean.endsWith(QStringLiteral("1001110" "101")));  // 5 in set C, guard
  EXPECT_EQ(codbar::ModulosEAN13(QStringLiteral("789123456789")), ean);  // the check digit appended
  EXPECT_TRUE(codbar::ModulosEAN13(QStringLiteral("7891234567890")).isEmpty());  // a wrong check digit
  EXPECT_EQ(codbar::ImagemModulos(ean, 30, 2).width(), 190);
}

// Kinds that group without the note sum a product over the notes; the
// others keep a row per note.
TEST_P(ProductLabelsE2E, ItemsPerKind) {
  const struct {
    int tipo;
    int linhas;
  } casos[] = {{0, 2}, {4, 2}, {10, 2}, {12, 2}, {13, 2}, {16, 2}, {2, 3}, {3, 3}, {5, 3}, {7, 3}, {17, 3}};
  for (const auto& c : casos) {
    auto d = Dialogo(c.tipo, "(10,11)");
    EXPECT_EQ(d->TGFITE->RecordCount(), c.linhas) << c.tipo;
    ASSERT_TRUE(d->TGFITE->Locate(QStringLiteral("CODPROD"), {123})) << c.tipo;
    EXPECT_DOUBLE_EQ(d->TGFITE->FieldByName(QStringLiteral("QTDE")).AsFloat(), c.linhas == 2 ? 4.0 : 2.0) << c.tipo;
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { Dialogo(0, "(10,11;DELETE FROM TGFITE)"); }),
            QStringLiteral("Nota inválida na lista de etiquetas: 11;DELETE FROM TGFITE"));
  EXPECT_TRUE(compras::TfrmEtiqProduto::TipoConstruido(1));
  EXPECT_TRUE(compras::TfrmEtiqProduto::TipoConstruido(18));
  EXPECT_FALSE(compras::TfrmEtiqProduto::TipoConstruido(19));
}

// Kind 0 on the dot-matrix printer: the company labels, two per row, with
// the printer type's code; the printer is kept for the user and kind.
TEST_P(ProductLabelsE2E, TextLabelsToTheFilePort) {
  auto d = Dialogo(0, "(10,11)");
  d->cbImpressora->setCurrentText(QStringLiteral("MATRICIAL"));
  d->cbpTipo->setCurrentIndex(2);
  ASSERT_TRUE(d->TGFITE->Locate(QStringLiteral("CODPROD"), {124}));
  d->TGFITE->Edit();
  d->TGFITE->FieldByName(QStringLiteral("QTDE")).SetValue(1.0);  // the list only
  d->TGFITE->Post();
  dvtest::Foto(*d, "etiquetas_produtos.png");
  d->btnOKClick();
  EXPECT_EQ(d->result(), ui::mrOk);
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Geração concluída com sucesso!"));
  const QByteArray r = Porta("matricial.prn");
  EXPECT_TRUE(r.startsWith("\x0f\r\nLOJA EXEMPLO LTDA")) << r.toStdString();
  EXPECT_EQ(r.count("Codigo: 123       - 7891234567895"), 4);
  EXPECT_EQ(r.count("Codigo: 124       - "), 1);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE CODPROD = 124")).toDouble(), 1.5);
  // Kind 0 again offers the printer chosen; kind 4 keeps its own.
  EXPECT_EQ(Dialogo(0, "(10)")->cbImpressora->currentText(), QStringLiteral("MATRICIAL"));
  EXPECT_EQ(Dialogo(4, "(10)")->cbImpressora->currentText(), QStringLiteral("ELTRON"));
}

// Kind 13 on the label printer, and kind 10 of one note through the service
// the note screens call: the OS-214 format with the count; the description's
// quote escaped in the EPL2 field.
TEST_P(ProductLabelsE2E, LabelPrinterKindsAndTheService) {
  auto d = Dialogo(13, "(10,11)");
  d->btnOKClick();
  const QByteArray r = Porta("eltron.prn");
  EXPECT_TRUE(r.contains("B05,05,0,1,2,2,60,N,\"7891234567895\"\r\n"));
  EXPECT_TRUE(r.contains("A290,90,0,1,1,2,N,\"123\"\r\nA290,115,0,1,1,2,N,\"TV 42\\\" LED             \"\r\n"));
  EXPECT_TRUE(r.contains("B290,05,0,1,3,2,60,N,\"00124\"\r\n"));  // 1.5 cut to 1; no reference: the code, narrow bar 3
  EXPECT_TRUE(r.endsWith("P1\r\n\r\n"));

  compras::RegistraEtiqProduto();
  auto t = dvtest::QuandoModal<compras::TfrmEtiqProduto>([](compras::TfrmEtiqProduto& dlg) {
    dlg.cbImpressora->setCurrentText(QStringLiteral("ELTRON"));
    dlg.btnOKClick();
  });
  RegistroFrmEtiqProduto::Instancia().Executa(10, QStringLiteral("(11)"));
  RegistroFrmEtiqProduto::Registra({});
  EXPECT_EQ(Porta("eltron.prn"), QByteArray("\x02m\r\n\x02" "f730\r\n\x02L\r\nH15\r\nD11\r\n"
                                            "1211000000502107891234567895\r\n1e22095004001007891234567895\r\n"
                                            "121200001700020000123   MARCA\r\n121200001700450UN\r\n"
                                            "121200002300020TV 42\" LED\r\nQ0002\r\nE\r\n"));
}

TEST_P(ProductLabelsE2E, Refusals) {
  auto d = Dialogo(5, "(10)");
  d->cbImpressora->setCurrentText(QStringLiteral("MATRICIAL"));
  d->ediTabela->setText(QStringLiteral("x"));
  EXPECT_EQ(dvtest::MensagemDe([&] { d->btnOKClick(); }), QStringLiteral("Tabela de preço inválida."));
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Geração com erro!"));
  EXPECT_EQ(Porta("matricial.prn"), QByteArray("(sem arquivo)"));  // nothing written
  d->cbImpressora->clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { d->btnOKClick(); }), QStringLiteral("Impressora inválida."));
  // Kind 17 always on "lpt1:", which cannot be changed.
  auto k17 = Dialogo(17, "(10)");
  EXPECT_EQ(k17->cbImpressora->currentText(), QStringLiteral("lpt1:"));
  EXPECT_FALSE(k17->cbImpressora->isEnabled());
}

// The price labels take the price of the table's version of today; a
// product priced in another currency is converted by the day's quote.
TEST_P(ProductLabelsE2E, PriceLabelsInTheLocalCurrency) {
  RegistraDmEstComercial();
  const QDateTime hoje(QDate::currentDate(), QTime(0, 0));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (1, 3, :D)"),
                  {{QStringLiteral("D"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::Date}}});
  Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA) VALUES (1, 123, 0, ' ', 10)");
  Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA) VALUES (1, 124, 0, ' ', 4)");
  Exec("UPDATE TGFPRO SET CODMOEDA = 2 WHERE CODPROD = 123");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO) VALUES (2, :D, 5)"),
                  {{QStringLiteral("D"), {hoje, db::FieldType::Date}}});
  auto d = Dialogo(5, "(10)");
  d->cbImpressora->setCurrentText(QStringLiteral("MATRICIAL"));
  d->ediTabela->setText(QStringLiteral("3"));
  d->btnOKClick();
  RegistroDmEst::Registra({});
  const QByteArray r = Porta("matricial.prn");
  EXPECT_TRUE(r.contains("R$ 50,00")) << r.toStdString();
  EXPECT_TRUE(r.contains("R$ 4,00")) << r.toStdString();
}

// The EAN-13 sheet from "Iniciar na etiqueta:" 3: two blank positions, the
// product's labels with their bars and the bar-code font's text; only
// references of a leading 7; written as a PDF.
TEST_P(ProductLabelsE2E, EanSheetFromAStartPosition) {
  GravaMostrados();
  auto d = Dialogo(6, "(10,11)");
  EXPECT_TRUE(d->speInicio->isVisibleTo(d.get()));
  EXPECT_EQ(d->TGFITE->RecordCount(), 1);  // the cable's reference does not start with 7
  d->speInicio->setValue(3);
  dvtest::Foto(*d, "etiquetas_ean_inicio.png");
  d->btnOKClick();
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Geração concluída com sucesso!"));
  ASSERT_EQ(mostrados.size(), 1);
  const TMostrado& m = mostrados.first();
  ASSERT_EQ(m.linhas, 6);
  EXPECT_TRUE(m.dados[0].value(QStringLiteral("CODIGO")).toString().isEmpty());
  EXPECT_TRUE(m.dados[1].value(QStringLiteral("CODIGO")).toString().isEmpty());
  EXPECT_EQ(m.dados[2].value(QStringLiteral("TEXTOEAN")).toString(), QStringLiteral("*!8J1C3E-fghijf!"));
  EXPECT_EQ(Figuras(m, "QRBarras"), 4);
  ASSERT_EQ(m.paginas.size(), 1);
  // The third position of the first row is the first label.
  int x = -1;
  for (const rel::Item& it : m.paginas.first().itens)
    if (it.controle == QLatin1String("QRBarras") && !it.imagem.isEmpty() && x < 0) x = it.area.x();
  EXPECT_NEAR(x, rel::MmParaPixels(14.0) + 2 * 178 + 14, 2);
  EXPECT_TRUE(m.pdf.startsWith("%PDF"));
  auto d0 = Dialogo(0, "(10)");
  EXPECT_FALSE(d0->speInicio->isVisibleTo(d0.get()));
}

// The graphic label: without the installation's label printer among the
// configured ones the user may only preview (or give up); with it, the
// labels go to that printer, one page of 73 x 50 mm per copy, the code in
// Code 128 bars beside the logo of the program folder.
TEST_P(ProductLabelsE2E, GraphicLabelAndItsPrinter) {
  GravaMostrados();
  QImage logo(270, 70, QImage::Format_RGB32);
  logo.fill(Qt::white);
  ASSERT_TRUE(logo.save(os::ProgramFile(QStringLiteral("Logo_etq.bmp")), "BMP"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIEMP SET EMAIL = 'loja@exemplo.com', TELEFONE = '11 5555-0000' WHERE CODEMP = 1"));
  auto d = Dialogo(1, "(10,11)");
  d->cbImpressora->setCurrentText(QStringLiteral("ELTRON"));
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { d->btnOKClick(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Geração com erro!"));
  EXPECT_TRUE(mostrados.isEmpty());
  script.script.Push(ui::mrYes);
  d->btnOKClick();
  ASSERT_EQ(mostrados.size(), 1);
  EXPECT_TRUE(mostrados[0].impressora.isEmpty());  // previewed
  EXPECT_EQ(mostrados[0].linhas, 5);               // 4 of the TV, 1 of the cable (1.5 cut)
  EXPECT_EQ(mostrados[0].paginas.size(), 5);
  EXPECT_EQ(mostrados[0].paginas[0].tamanho, QSize(rel::MmParaPixels(73.0), rel::MmParaPixels(50.0)));
  EXPECT_EQ(Figuras(mostrados[0], "QRCodBar"), 5);
  EXPECT_EQ(mostrados[0].dados[0].value(QStringLiteral("EMAIL")).toString(), QStringLiteral("loja@exemplo.com"));
  if (!dvtest::PastaFotos().isEmpty()) {
    QImage pagina(mostrados[0].paginas[0].tamanho * 3, QImage::Format_RGB32);
    pagina.fill(Qt::white);
    QPainter p(&pagina);
    p.scale(3, 3);
    rel::DesenhaPagina(p, mostrados[0].paginas[0]);
    p.end();
    dvtest::Foto(QPixmap::fromImage(pagina), QStringLiteral("etiqueta_produto_pagina.png"));
  }
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'IMPETIQ' AND CODUSU = 0"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('IMPETIQ', 0, 'ELTRON')"));
  Dialogo(1, "(10)")->btnOKClick();
  ASSERT_EQ(mostrados.size(), 2);
  EXPECT_EQ(mostrados[1].impressora, QStringLiteral("ELTRON"));
}

// The 6,67 x 2,54 cm labels (counts rounded, halves to even), the A4 form
// (a note of eleven items fills 21 lines) and the price labels (one per
// item whatever its quantity).
TEST_P(ProductLabelsE2E, ThreeColumnsFormAndPriceLabels) {
  GravaMostrados();
  Dialogo(11, "(10,11)")->btnOKClick();
  ASSERT_EQ(mostrados.size(), 1);
  EXPECT_EQ(mostrados[0].linhas, 6);  // 2 + 2 of the TV, 1.5 of the cable rounds to 2
  EXPECT_EQ(mostrados[0].dados[0].value(QStringLiteral("DESCRPROD")).toString(), QStringLiteral("CABO"));
  EXPECT_EQ(mostrados[0].dados[0].value(QStringLiteral("NF")).toString(), QStringLiteral("NF:000010"));
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Geração concluída com sucesso!"));

  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODEMPNEGOC, CODTIPOPER, DHTIPOPER, TIPMOV,"
                                 " DTNEG) VALUES (12, 12, 1, 1, 10, '2024-01-01', 'C', '2026-12-16')"));
  for (int seq = 1; seq <= 11; ++seq) Item(12, seq, 124, 1);
  const qsizetype mensagens = script.script.shown.size();
  auto a4 = Dialogo(15, "(10,12)");
  EXPECT_FALSE(a4->cbpTipo->isEnabled());
  a4->btnOKClick();
  ASSERT_EQ(mostrados.size(), 2);
  EXPECT_EQ(mostrados[1].linhas, 10 + 21);
  EXPECT_EQ(script.script.shown.size(), mensagens);  // the form shows no message
  EXPECT_TRUE(mostrados[1].pdf.startsWith("%PDF"));

  auto preco = Dialogo(18, "(10,11)");
  EXPECT_TRUE(preco->ediTabela->isVisibleTo(preco.get()));
  EXPECT_FALSE(preco->TGFITE->FieldByName(QStringLiteral("QTDE")).Visible);
  preco->btnOKClick();
  ASSERT_EQ(mostrados.size(), 3);
  EXPECT_EQ(mostrados[2].linhas, 3);
  EXPECT_EQ(mostrados[2].dados[0].value(QStringLiteral("CODPROD")).toString(), QStringLiteral("000123"));
  auto recusa = Dialogo(18, "(10)");
  recusa->ediTabela->setText(QStringLiteral("1,5"));
  EXPECT_EQ(dvtest::MensagemDe([&] { recusa->btnOKClick(); }), QStringLiteral("Tabela de preço inválida."));
}

INSTANTIATE_TEST_SUITE_P(Motores, ProductLabelsE2E, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace frmEtiqProduto_test
}  // namespace
