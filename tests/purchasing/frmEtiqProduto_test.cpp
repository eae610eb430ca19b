// The product label dialog on a small database (both engines): the items of
// two notes listed per kind (summed per product, or per note), the printer
// kept per user and kind, the labels written to a configured printer whose
// port is a file, the label count edited in the list only, the OS-214
// format of one note through the service the note screens call, and the
// refusals.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "base/servicos/dmImpressora.h"
#include "base/servicos/frmEtiqProduto.h"
#include "commercial/purchasing/frmEtiqProduto.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Erros.h"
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
  QTemporaryDir dir_;
};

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
  EXPECT_FALSE(compras::TfrmEtiqProduto::TipoConstruido(1));
  EXPECT_TRUE(compras::TfrmEtiqProduto::TipoConstruido(17));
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

INSTANTIATE_TEST_SUITE_P(Motores, ProductLabelsE2E, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace frmEtiqProduto_test
}  // namespace
