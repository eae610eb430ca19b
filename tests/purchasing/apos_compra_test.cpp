// After a purchase: the collector's file and its transfer utility, the
// partner labels' printer bytes, the drum boxes of an order, the product
// query as a picker and the sale-price variation of a purchase, on a small
// database (both engines) and against golden files written from the formats
// (tests/fixtures/purchasing/gera_golden_apos_compra.py).
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTableWidget>

#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/security/senha.h"
#include "base/servicos/LotesCaixas.h"
#include "base/servicos/IDmImpressora.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmVarPrecoCentral.h"
#include "commercial/notes/confirmacaoNota.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "pricing/rotinasComerciais.h"
#include "commercial/purchasing/caixasPedido.h"
#include "commercial/purchasing/coletor.h"
#include "commercial/purchasing/etiquetasParceiros.h"
#include "commercial/purchasing/frmConsProd.h"
#include "commercial/purchasing/frmEtiqParceiros.h"
#include "commercial/purchasing/frmEtiquetaSelPar.h"
#include "platform/db/MemoryTable.h"
#include "commercial/purchasing/frmExportaColetor.h"
#include "commercial/purchasing/frmNotaCaixa.h"
#include "commercial/purchasing/frmVarPrecoCentral.h"
#include "commercial/purchasing/relEtqParceiro.h"
#include "platform/report/Motor.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/Connection.h"
#include "platform/db/StoredProc.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "platform/ui/Mensagens.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/Modal.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"

namespace {
namespace apos_compra_test {

using num::Decimal;

QByteArray Golden(const char* nome) {
  QFile f(dvtest::PastaFixtures() + QStringLiteral("/purchasing/") + QLatin1String(nome));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(sem arquivo)");
}

// ---- the collector's records -------------------------------------------------------------

coletor::TItemColetor Item(const char* ref, double qtd, const char* barra = "", double fator = 1, const char* dm = "") {
  coletor::TItemColetor i;
  i.NumNota = 123;
  i.CodProd = 7;
  i.Referencia = QLatin1String(ref);
  i.CodBarraAlt = QLatin1String(barra);
  i.QtdNeg = Decimal::De(qtd);
  i.Quantidade = Decimal::De(fator);
  i.DivideMultiplica = QLatin1String(dm);
  return i;
}

TEST(PurchaseOutputsArquivos, ColetorGolden) {
  const QList<coletor::TItemColetor> itens{Item("AB12", 2.5), Item("REF", 24, "7891234567895", 12, "M"),
                                           Item("REF", 2, "17891234567892", 6, "D")};
  EXPECT_EQ(coletor::Arquivo(itens), Golden("000123.SEP"));
  EXPECT_EQ(coletor::NomeArquivo(123), QStringLiteral("000123.SEP"));
  EXPECT_EQ(coletor::ArgumentosTransferencia(2, QStringLiteral("/x/000123.SEP")),
            (QStringList{"-s38", "-p2", "-x", "P", "/x/000123.SEP"}));
  EXPECT_EQ(coletor::ArgumentosTransferencia(1, QStringLiteral("f")).at(1), QStringLiteral("-p1"));
}

// What fits the fixed widths and what refuses the export (naming the product).
TEST(PurchaseOutputsArquivos, ColetorLarguras) {
  struct Caso {
    const char* nome;
    coletor::TItemColetor item;
    QString registro;  // empty: refused
  } casos[] = {
      {"referencia de 13", Item("ABCDEFGHIJKLM", 1), "0001230ABCDEFGHIJKLM00001000"},
      {"referencia de 14 sem zero", Item("ABCDEFGHIJKLMN", 1), "000123ABCDEFGHIJKLMN00001000"},
      {"referencia de 15", Item("ABCDEFGHIJKLMNO", 1), ""},
      {"99.999,999 cabe", Item("A", 99999.999), "0001230A            99999999"},
      {"100.000 unidades", Item("A", 100000), ""},
      {"negativa", Item("A", -1), ""},
      {"milesimo arredondado", Item("A", 1.0005), "0001230A            00001001"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.registro.isEmpty()) {
      const QString m = dvtest::MensagemDe([&] { coletor::Registro(c.item); });
      EXPECT_TRUE(m.contains(QLatin1String("produto 7"))) << m.toStdString();
    } else {
      EXPECT_EQ(coletor::Registro(c.item), c.registro);
      EXPECT_EQ(coletor::Registro(c.item).size(), 28);
    }
  }
}

// ---- partner labels ------------------------------------------------------------------------

etiquetasParceiros::TEtiquetaNota Nota(int qtd) {
  etiquetasParceiros::TEtiquetaNota n;
  n.NumNota = 4567;
  n.CodParc = 77;
  n.OrdemCarga = 31;
  n.NomeParc = n.RazaoSocial = QStringLiteral("JOSÉ DA CONCEIÇÃO COMÉRCIO DE TINTAS LTDA");
  n.Telefone = QStringLiteral("3233221100");
  n.Principal = {QStringLiteral("RUA"), QStringLiteral("DAS ACÁCIAS"), QStringLiteral("120"), QStringLiteral(" SALA 2 "),
                 QStringLiteral("CENTRO"), QStringLiteral("SÃO JOÃO DEL REI"), QStringLiteral("MG"),
                 QStringLiteral("36300-000")};
  n.TemTransportadora = true;
  n.TranspNome = QStringLiteral("TRANSPORTES RÁPIDO");
  n.TranspFone = QStringLiteral("3133334444");
  n.EmpRazao = QStringLiteral("DISTRIBUIDORA ÁGUA BOA LTDA");
  n.EmpFone = QStringLiteral("3130304040");
  n.Quantidade = qtd;
  return n;
}

TEST(PurchaseOutputsArquivos, TermicaQuantidade3Golden) {
  EXPECT_EQ(etiquetasParceiros::Layout2({Nota(3)}), Golden("etq_parceiro_2_q3.prn"));
  // One label: only the final format; none: nothing but the set-up.
  const QByteArray uma = etiquetasParceiros::Layout2({Nota(1)});
  EXPECT_FALSE(uma.contains("\x02" "f000"));
  EXPECT_TRUE(uma.contains("Q0001\r\nE\r\n"));
  EXPECT_EQ(etiquetasParceiros::Layout2({Nota(0)}), QByteArray("\x02m\r\n\x02O0550\r\n\x01" "D\r\n"));
  // Ten labels: x = 540, the counter right-aligned in five.
  const QByteArray dez = etiquetasParceiros::Layout2({Nota(10)});
  EXPECT_TRUE(dez.contains("1411000021005400000" "1\r\n+ 1\r\n14110000210" "0670/10\r\n"));
  EXPECT_TRUE(dez.contains("141100002100540   10\r\n"));
  EXPECT_TRUE(dez.contains("Q0009\r\n"));
}

TEST(PurchaseOutputsArquivos, TextoLayouts0e5Golden) {
  etiquetasParceiros::TEtiquetaNota semTransp = Nota(1);
  semTransp.NomeParc = QStringLiteral("MARIA");
  semTransp.NumNota = 88;
  semTransp.TemTransportadora = false;
  EXPECT_EQ(etiquetasParceiros::Layout0({Nota(2), semTransp}, QByteArray("\x0f")), Golden("etq_parceiro_0.prn"));
  etiquetasParceiros::TEtiquetaNota n = Nota(1);
  n.Qtde = Decimal::De(12.5);
  n.PesoBruto = Decimal::De(187.5);
  os::ResetRegional();
  EXPECT_EQ(etiquetasParceiros::Layout5({n}), Golden("etq_parceiro_5.prn"));
}

TEST(PurchaseOutputsArquivos, TextoLayout6Golden) {
  auto linha = [](const char* nome, const char* rua, const char* bairro, const char* cep, const char* cidade) {
    etiquetasParceiros::TLinhaTabMem m;
    m.NomeParc = QString::fromUtf8(nome);
    m.Endereco = QString::fromUtf8(rua);
    m.Bairro = QString::fromUtf8(bairro);
    m.Cep = QString::fromUtf8(cep);
    m.Cidade = QString::fromUtf8(cidade);
    return m;
  };
  // A full row of two labels, then a label alone with a city longer than
  // its columns and no CEP.
  EXPECT_EQ(etiquetasParceiros::Layout6(
                {linha("JOSÉ DA CONCEIÇÃO COMÉRCIO DE TINTAS LTDA", "RUA DAS ACÁCIAS,120, SALA 2", "CENTRO", "36300-000",
                       "SÃO JOÃO DEL REI - MG"),
                 linha("MARIA DAS GRAÇAS", "AV BRASIL,15,", "SÃO PEDRO", "30100-100", "BELO HORIZONTE - MG"),
                 linha("ANTÔNIO", "RUA UM,1,", "VILA NOVA", "", "A CIDADE DE NOME MUITO COMPRIDO - SP")}),
            Golden("etq_parceiro_6.prn"));
  EXPECT_TRUE(etiquetasParceiros::Layout6({}).isEmpty());
}

// Layouts 7 and 8 on Letter sheets, two labels across, each label its
// size: 10,1 x 5,1 cm (ten a sheet) and 8,46 x 10,16 cm (four a sheet).
TEST(PurchaseOutputsArquivos, Layouts7e8FolhasCarta) {
  struct Caso {
    const char* nome;
    std::unique_ptr<etiquetasProduto::TLayoutEtiquetas> layout;
    const char* campo;
    double larguraMm, alturaMm;
    int porFolha;
  };
  etiquetasParceiros::TLinhaTabMem m;
  m.NomeParc = QStringLiteral("CLIENTE");
  m.Contato = QStringLiteral("ANA");
  Caso casos[] = {
      {"7", etiquetasParceiros::Layout100x50(QList<etiquetasParceiros::TLinhaTabMem>(11, m)), "NOMEPARC", 101.0, 51.0, 10},
      {"8", etiquetasParceiros::Layout846x1016(QList<etiquetasParceiros::TLinhaTGFPAR>(5, {12, "CLIENTE", "", "", "", ""})),
       "NOTA", 84.6, 101.6, 4},
  };
  for (Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    rel::Documento doc;
    EXPECT_EQ(rel::Motor(*c.layout->relatorio).Imprime(doc), 2);
    ASSERT_EQ(doc.paginas.size(), 2);
    EXPECT_EQ(doc.paginas[0].tamanho, QSize(816, 1056));  // Letter at 96 pixels per inch
    QList<QRect> areas;
    for (const rel::Item& i : doc.paginas[0].itens)
      if (i.controle == QLatin1String(c.campo)) areas << i.area;
    ASSERT_EQ(areas.size(), c.porFolha);
    EXPECT_NEAR(areas[1].left() - areas[0].left(), rel::MmParaPixels(c.larguraMm), 1);
    EXPECT_EQ(areas[1].top(), areas[0].top());
    EXPECT_NEAR(areas[2].top() - areas[0].top(), rel::MmParaPixels(c.alturaMm), 1);
    // Centred across the sheet.
    EXPECT_NEAR(areas[0].left() - 8, 816 - (areas[1].left() - 8 + rel::MmParaPixels(c.larguraMm)), 2);
  }
  rel::Documento doc;
  rel::Motor(*etiquetasParceiros::Layout100x50({m})->relatorio).Imprime(doc);
  QStringList textos;
  for (const rel::Item& i : doc.paginas.value(0).itens) textos << i.texto;
  EXPECT_TRUE(textos.contains(QStringLiteral("ATT:")));
  EXPECT_TRUE(textos.contains(QStringLiteral("ANA")));
}

TEST(PurchaseOutputsArquivos, CodePage850) {
  // The 38 letters and their codes in code page 850, one by one.
  const QString letras = QStringLiteral("ÀÁÂÃÇÈÉÊÌÍÒÓÔÕÙÚÛÜàáâãçèéêìíòóôõùúûüªº");
  const QByteArray codigos =
      QByteArray::fromHex("B7B5B6C780D490D2DED6E3E0E2E5EBE9EA9A85A083C6878A82888DA195A293E497A39681A6A7");
  ASSERT_EQ(codigos.size(), 38);
  for (int i = 0; i < 38; ++i)
    EXPECT_EQ(etiquetasParceiros::ConverteCP850(letras.mid(i, 1)), codigos.mid(i, 1)) << letras.mid(i, 1).toStdString();
  // Every other character keeps its Windows code (ñ is not in the list).
  EXPECT_EQ(etiquetasParceiros::ConverteCP850(QStringLiteral("A-1 ñ")), QByteArray("A-1 \xf1"));
}

TEST(PurchaseOutputsArquivos, DuasColunasCom5Brancos) {
  const QList<QStringList> tres{{"a1", "a2"}, {"b1", "b2"}, {"c1", "c2"}};
  EXPECT_EQ(etiquetasParceiros::Pares(tres, 2),
            (QStringList{"a1     b1", "a2     b2", " ", " ", "c1     ", "c2     "}));
  EXPECT_EQ(etiquetasParceiros::Pares(tres.mid(0, 2), 1), (QStringList{"a1     b1", "a2     b2", " "}));
  EXPECT_TRUE(etiquetasParceiros::Pares({}, 2).isEmpty());
  // Layout 3: ESC M first, RS "0" last; lines of 45 paired; layout 4 of 32.
  const QByteArray l3 = etiquetasParceiros::Layout3({Nota(3)});
  EXPECT_TRUE(l3.startsWith("\x1bM"));
  EXPECT_TRUE(l3.endsWith("\x1e" "0"));
  const QList<QByteArray> linhas = l3.mid(2, l3.size() - 4).split('\n');
  EXPECT_EQ(linhas[0].size(), 45 + 5 + 45 + 1);  // CR before the LF
  EXPECT_TRUE(linhas[0].startsWith(QByteArray("TRANSPORTES R\xc1P NF: 4567 Vol: 1/3")));
  EXPECT_TRUE(linhas[0].mid(50).startsWith(QByteArray("TRANSPORTES R\xc1P NF: 4567 Vol: 2/3")));
  EXPECT_EQ(linhas[7], QByteArray(" \r"));
  EXPECT_EQ(linhas[9].left(48), QByteArray("TRANSPORTES R\xc1P NF: 4567 Vol: 3/3").leftJustified(45, ' ') + "   ");
  const QByteArray l4 = etiquetasParceiros::Layout4({Nota(2)});
  const QList<QByteArray> l4linhas = l4.mid(2, l4.size() - 4).split('\n');
  EXPECT_EQ(l4linhas[0].size(), 32 + 5 + 32 + 1);
  EXPECT_EQ(l4linhas[4].mid(0, 32), QByteArray("S\xc3O JO\xc3O DEL R - MG - 36300-000").leftJustified(32, ' '));
  EXPECT_EQ(l4linhas[5], QByteArray(" \r"));
}

// ---- the drums ---------------------------------------------------------------------------------

TEST(PurchaseOutputsArquivos, FaixaDeCaixas) {
  struct Caso {
    const char *caixa, *ini, *fim;
    bool dentro;
  } casos[] = {
      {"100", "10", "20", false}, {"15", "10", "20", true},   {"10", "10", "20", true},  {"20", "10", "20", true},
      {"9", "10", "20", false},   {"B1", "A1", "C1", true},   {"A10", "A1", "A2", true},  {"D", "A1", "C1", false},
      {"015", "10", "20", true},  {"10A", "10", "20", true},  {" 12 ", "10", "20", true},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(caixas::NaFaixa(QLatin1String(c.caixa), QLatin1String(c.ini), QLatin1String(c.fim)), c.dentro)
        << c.caixa << " em " << c.ini << ".." << c.fim;
}

// ---- on the database ---------------------------------------------------------------------------

// Printers whose ports are files of the test.
class ImpressorasArquivo : public TdmImpressora {
 public:
  explicit ImpressorasArquivo(const QString& pasta) {
    impressoras_ = {{QStringLiteral("DATAMAX"), pasta + QStringLiteral("/datamax.prn")},
                    {QStringLiteral("MATRICIAL"), pasta + QStringLiteral("/matricial.prn")}};
  }
  QString CaminhoImpressora(const QString& nome) const override {
    for (const auto& i : impressoras_)
      if (i.Nome == nome) return i.Caminho;
    return nome;
  }
};

class PurchaseOutputs : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    InstalaDmImpressora(std::make_unique<ImpressorasArquivo>(dir_.path()));
  }
  void TearDown() override {
    RegistroLotesCaixas::Registra({});
    InstalaDmImpressora(nullptr);
    MotorNotasTest::TearDown();
  }
  QByteArray Arquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(sem arquivo)");
  }
  double Num(const char* sql) { return Valor(QString::fromUtf8(sql)).toDouble(); }

  // A drum of a box, with its weighings, filled into an item of note 700.
  void Galao(int galao, const char* caixa, int lote, double peso, double amostra, int classe = 1,
             const char* fechado = "S", QVariant nuNota = QVariant()) {
    Insere(QStringLiteral("TGFGAL"), {{"GALAO", galao}, {"LOTE", lote}, {"ANO", 26}, {"PESOAMOSTRA", amostra},
                                      {"NROCAIXA", QLatin1String(caixa)}, {"FECHADO", QLatin1String(fechado)},
                                      {"CLASSIFICACAO", classe}, {"NUNOTA", nuNota}});
    Insere(QStringLiteral("TGFIGA"), {{"GALAO", galao}, {"SEQUENCIA", 1}, {"LOTE", lote}, {"ANO", 26}, {"PESOLIQUIDO", peso}});
    Item(700, galao, 100, 1, 1, {{"AD_NUGALAO", galao}, {"AD_NUMLOTE", lote}, {"AD_ANO", 26}});
  }
  // Order 500 of 1000 KG of product 100 and its boxes: box 10 (750 KG in
  // two drums of lot 1), box 20 (250 KG, lot 2), box 100, an open drum and
  // a drum of another order.
  void Tambores() {
    TOP(50, QStringLiteral("P"), {{"CALCICMS", "N"}});
    TOP(70, QStringLiteral("F"), {{"CALCICMS", "N"}});
    Produto(100, {{"CODVOL", "KG"}, {"TIPCONTEST", "L"}});
    Nota(500, 50, QStringLiteral("P"), {{"NUMNOTA", 55}});
    Item(500, 1, 100, 1000, 2, {{"CODVOL", "KG"}});
    Nota(600, 50, QStringLiteral("P"));
    Nota(700, 70, QStringLiteral("F"));
    Galao(1, "10", 1, 505, 5);
    Galao(2, "10", 1, 250, 0);
    Galao(3, "20", 2, 254, 4);
    Galao(4, "100", 2, 100, 0, 2);
    Galao(5, "A1", 3, 80, 0, 1, "N");
    Galao(6, "30", 3, 90, 0, 1, "S", 600);
  }
  QTemporaryDir dir_;
};

// The collector: the order's file and the utility started with its
// arguments (a script that records them), and the refusals.
TEST_P(PurchaseOutputs, ColetorExportaEIniciaUtilitario) {
  TOP(50, QStringLiteral("P"));
  Produto(1, {{"REFERENCIA", "AB12"}, {"CODVOL", "UN"}});
  Produto(2, {{"REFERENCIA", "CX12"}, {"CODVOL", "UN"}});
  Produto(3, {{"REFERENCIA", "CX6"}, {"CODVOL", "UN"}});
  Nota(400, 50, QStringLiteral("P"), {{"NUMNOTA", 123}, {"STATUSNOTA", "L"}});
  Item(400, 1, 3, 2, 1, {{"CODVOL", "CX"}, {"CONTROLE", "L1"}});
  Item(400, 2, 1, 2.5, 1, {{"CODVOL", "UN"}});
  Item(400, 3, 2, 24, 1, {{"CODVOL", "DZ"}});
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 2}, {"CODVOL", "DZ"}, {"CONTROLE", " "}, {"CODBARRA", "7891234567895"},
                                    {"QUANTIDADE", 12}, {"DIVIDEMULTIPLICA", "M"}});
  // Only the blank lot has the unit: the item of lot L1 takes it.
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 3}, {"CODVOL", "CX"}, {"CONTROLE", " "}, {"CODBARRA", "17891234567892"},
                                    {"QUANTIDADE", 6}, {"DIVIDEMULTIPLICA", "D"}});
  const QString pasta = dir_.filePath(QStringLiteral("coleta"));
  QDir().mkpath(pasta);
  const QString programa = dir_.filePath(QStringLiteral("tft.sh"));
  const QString registro = dir_.filePath(QStringLiteral("argv.txt"));
  {
    QFile s(programa);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(registro).toUtf8());
    s.close();
    s.setPermissions(s.permissions() | QFileDevice::ExeOwner);
  }
  compras::TfrmExportaColetor d;
  d.Notas = {400};
  d.CarregaConfiguracao();
  dvtest::Foto(d, "frmExportaColetor.png");
  // No folder, a folder that does not exist, a file as folder.
  for (const QString& p : {QString(), dir_.filePath(QStringLiteral("nao-existe")), programa}) {
    d.dirExportacao->setText(p);
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Informe o Diretório de destino!"));
  }
  d.dirExportacao->setText(pasta);
  // The utility not configured: the file is written, the failure shown.
  const QString m = dvtest::MensagemDe([&] { d.btnOKClick(); });
  EXPECT_TRUE(m.contains(QLatin1String(dv::kProgramaColetor))) << m.toStdString();
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = :T WHERE CHAVE = :C AND CODUSU = 0"),
       {{QStringLiteral("T"), conv::Txt(programa)}, {QStringLiteral("C"), conv::Txt(QLatin1String(dv::kProgramaColetor))}});
  d.btnOKClick();
  EXPECT_EQ(Arquivo(QDir(pasta).filePath(QStringLiteral("000123.SEP"))), Golden("000123.SEP"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Exportação concluída!"));
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(registro) && t.elapsed() < 10000) QThread::msleep(20);
  EXPECT_EQ(QString::fromUtf8(Arquivo(registro)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{"-s38", "-p2", "-x", "P", QDir::toNativeSeparators(QDir(pasta).filePath("000123.SEP"))}));
  // The folder and the port come back; a utility that does not start is
  // reported, never "Exportação concluída!".
  compras::TfrmExportaColetor e;
  e.CarregaConfiguracao();
  EXPECT_EQ(e.dirExportacao->text(), pasta);
  EXPECT_TRUE(e.mnuCom2->isChecked());
  e.Notas = {400};
  auto inicia = compras::TfrmExportaColetor::Inicia();
  compras::TfrmExportaColetor::Inicia() = [](const QString&, const QStringList&) { return false; };
  const QString falha = dvtest::MensagemDe([&] { e.btnOKClick(); });
  compras::TfrmExportaColetor::Inicia() = inicia;
  EXPECT_TRUE(falha.startsWith(QStringLiteral("Não foi possível executar o comando "))) << falha.toStdString();
  // A quantity that does not fit refuses the export, naming the product.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 100000 WHERE NUNOTA = 400 AND SEQUENCIA = 2"));
  EXPECT_TRUE(dvtest::MensagemDe([&] { e.btnOKClick(); }).contains(QLatin1String("produto 1")));
}

// Boxes 10 and 20 by the range 10 to 20 (not box 100), confirmed: the
// drums are linked, the order carries the weights, and its item is split
// per drum lot.
TEST_P(PurchaseOutputs, CaixasVinculadasPesosELotes) {
  Tambores();
  Motor();
  RegistraLotesCaixas(*dm);
  compras::TfrmNotaCaixa d;
  d.AbreNota(500, 55);
  QStringList disponiveis;
  for (const auto& c : d.Caixas().Disponiveis) disponiveis << c.NroCaixa;
  EXPECT_EQ(disponiveis, (QStringList{"10", "100", "20"}));
  EXPECT_EQ(d.labQtdItem->text(), QStringLiteral("Qtd.Item : 1.000,000"));
  d.ediCaixaIni->setText(QStringLiteral("10"));
  d.ediCaixaFim->setText(QStringLiteral("20"));
  d.btnVincFaixaClick();
  ASSERT_EQ(d.Caixas().Vinculadas.size(), 2);
  EXPECT_EQ(d.Caixas().Diferenca(), Decimal());
  EXPECT_EQ(d.labDiferenca->text(), QStringLiteral("Diferença : 0,000"));
  EXPECT_TRUE(d.btnOK->isEnabled());
  dvtest::Foto(d, "frmNotaCaixa.png");
  d.btnOKClick();
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NUNOTA = 500"), 3);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NUNOTA = 500 AND GALAO IN (1, 2, 3)"), 3);
  EXPECT_DOUBLE_EQ(Num("SELECT PESOBRUTO FROM TGFCAB WHERE NUNOTA = 500"), 1000.0);
  EXPECT_DOUBLE_EQ(Num("SELECT PESO FROM TGFCAB WHERE NUNOTA = 500"), 980.3922);
  EXPECT_TRUE(d.Caixas().ListaGravada);
  // "Atualizar Lote": one item per drum lot.
  d.btnAtualLoteClick();
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500"), 2);
  EXPECT_DOUBLE_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 500 AND CONTROLE = '00126'"), 750.0);
  EXPECT_DOUBLE_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 500 AND CONTROLE = '00226'"), 250.0);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Atualização efetuada."));
  EXPECT_FALSE(dm->dba.InTransaction());
  // The lot is set now: boxes are shown but neither linked nor confirmed.
  compras::TfrmNotaCaixa v;
  v.AbreNota(500, 55);
  EXPECT_TRUE(v.Caixas().Item().LoteDefinido);
  EXPECT_FALSE(v.btnOK->isEnabled());
  EXPECT_FALSE(v.btnVincFaixa->isEnabled());
  v.griDisponiveisDblClick(0);
  EXPECT_EQ(v.Caixas().Vinculadas.size(), 2);
  EXPECT_EQ(v.Caixas().Disponiveis.size(), 1);  // box 100 stays available
}

// More than ordered by up to 1 % passes; above it the manager authorises,
// and a refusal writes nothing. Rejecting unlinks; an invoiced order
// refuses both.
TEST_P(PurchaseOutputs, CaixasLiberacaoRejeicaoEFaturado) {
  Tambores();
  Galao(7, "40", 4, 258, 0);  // box 10 + 40 = 1008
  Galao(8, "50", 4, 262, 0);  // box 10 + 50 = 1012
  compras::TfrmNotaCaixa d;
  int pedidos = 0;
  d.AutorizaGerente = [&pedidos] {
    ++pedidos;
    return false;
  };
  d.AbreNota(500, 55);
  auto vincula = [&d](const char* caixa) {
    for (int i = 0; i < d.Caixas().Disponiveis.size(); ++i)
      if (d.Caixas().Disponiveis[i].NroCaixa == QLatin1String(caixa)) return d.griDisponiveisDblClick(i);
    FAIL() << caixa;
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnRejeitarClick(); }), QStringLiteral("Nada a ser rejeitado."));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Nenhuma caixa a ser confimada."));
  vincula("10");
  vincula("40");
  EXPECT_EQ(d.Caixas().Diferenca(), Decimal::De(-8));
  EXPECT_FALSE(d.Caixas().ExigeLiberacao());
  d.Caixas().Desvincula({1});
  vincula("50");
  EXPECT_TRUE(d.Caixas().ExigeLiberacao());
  d.btnOKClick();
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Diferença maior que 1%. Será necessário liberação."));
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NUNOTA = 500"), 0);
  d.AutorizaGerente = [] { return true; };
  d.btnOKClick();
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NUNOTA = 500"), 3);
  // Less than ordered never asks; rejecting unlinks every drum.
  d.btnRejeitarClick();
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NUNOTA = 500"), 0);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NUNOTA = 600"), 1);
  vincula("20");
  d.btnOKClick();
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NUNOTA = 500"), 1);
  // Invoiced: no linking, no rejecting.
  Exec(QStringLiteral("UPDATE TGFCAB SET DTFATUR = :D WHERE NUNOTA = 500"), {{QStringLiteral("D"), conv::Dia(QDate(2026, 12, 2))}});
  const QString faturado = QStringLiteral("Este pedido já foi faturado (Data de Faturamento preenchida).");
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnRejeitarClick(); }), faturado);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.griDisponiveisDblClick(0); }), faturado);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NUNOTA = 500"), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
  // Quality 2 lists only the drums of quality 2 (box 100).
  d.rgClassificacao[1]->setChecked(true);
  d.rgClassificacaoClick();
  ASSERT_EQ(d.Caixas().Disponiveis.size(), 1);
  EXPECT_EQ(d.Caixas().Disponiveis[0].NroCaixa, QStringLiteral("100"));
}

// The order refusals when the dialog opens.
TEST_P(PurchaseOutputs, CaixasPedidoRecusado) {
  Tambores();
  const QList<QPair<std::function<void()>, QString>> casos{
      {[this] { Exec(QStringLiteral("UPDATE TGFITE SET CODVOL = 'UN' WHERE NUNOTA = 500")); },
       QStringLiteral("A unidade dever ser CX, KG ou LT.")},
      {[this] { Exec(QStringLiteral("UPDATE TGFITE SET CODVOL = 'KG', QTDNEG = 0 WHERE NUNOTA = 500")); },
       QStringLiteral("A quantidade deve ser maior que zero.")},
      {[this] { Item(500, 2, 100, 1, 1, {{"CODVOL", "LT"}}); }, QStringLiteral("Este pedido possui mais de um item.")},
      {[this] { Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 500")); },
       QStringLiteral("Este pedido não possui nenhum item.")},
  };
  for (const auto& c : casos) {
    c.first();
    caixas::TCaixasPedido p(dm->dba);
    EXPECT_EQ(dvtest::MensagemDe([&] { p.AbreNota(500); }), c.second);
  }
}

// Partner labels through the dialog: layout 2 to the thermal printer's
// port (byte for byte), an unknown printer refused, never a path.
TEST_P(PurchaseOutputs, EtiquetasParceirosNaImpressora) {
  Insere(QStringLiteral("TSIEND"), {{"CODEND", 5}, {"TIPO", "RUA"}, {"NOMEEND", QStringLiteral("DAS ACÁCIAS")}});
  Insere(QStringLiteral("TSIBAI"), {{"CODBAI", 6}, {"NOMEBAI", "CENTRO"}});
  Insere(QStringLiteral("TSICID"), {{"CODCID", 7}, {"NOMECID", QStringLiteral("SÃO JOÃO DEL REI")}, {"UF", 31}});
  Exec(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = :R, TELEFONE = '3130304040' WHERE CODEMP = 1"),
       {{QStringLiteral("R"), conv::Txt(QStringLiteral("DISTRIBUIDORA ÁGUA BOA LTDA"))}});
  Parceiro(77, {{"RAZAOSOCIAL", QStringLiteral("JOSÉ DA CONCEIÇÃO COMÉRCIO DE TINTAS LTDA")},
                {"NOMEPARC", QStringLiteral("JOSÉ DA CONCEIÇÃO COMÉRCIO DE TINTAS LTDA")}, {"CODEND", 5},
                {"NUMEND", "120"}, {"COMPLEMENTO", " SALA 2 "}, {"CODBAI", 6}, {"CODCID", 7}, {"CEP", "36300000"},
                {"TELEFONE", "3233221100"}});
  Parceiro(88, {{"NOMEPARC", "TRANSPORTES RÁPIDO"}, {"TELEFONE", "3133334444"}});
  TOP(50, QStringLiteral("V"));
  Nota(900, 50, QStringLiteral("V"), {{"NUMNOTA", 4567}, {"CODPARC", 77}, {"QTDVOL", 3}, {"CODPARCTRANSP", 88},
                                      {"ORDEMCARGA", 31}});
  compras::TfrmEtiqParceiros d;
  d.TipoEtiqueta = 2;
  d.Notas = compras::NotasDaLista(QStringLiteral("(900)"));
  d.FormShow();
  d.cbImpressora->setCurrentText(QStringLiteral("DATAMAX"));
  dvtest::Foto(d, "frmEtiqParceiros.png");
  d.btnOKClick();
  EXPECT_EQ(Arquivo(dir_.filePath(QStringLiteral("datamax.prn"))), Golden("etq_parceiro_2_q3.prn"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Geração concluída com sucesso!"));
  // A name the printer list does not know is no path to write to.
  compras::TfrmEtiqParceiros e;
  e.TipoEtiqueta = 0;
  e.Notas = {900};
  e.FormShow();
  const QString caminho = dir_.filePath(QStringLiteral("solto.prn"));
  e.cbImpressora->setCurrentText(caminho);
  EXPECT_EQ(dvtest::MensagemDe([&] { e.btnOKClick(); }), QStringLiteral("Impressora inválida."));
  EXPECT_FALSE(QFile::exists(caminho));
  EXPECT_EQ(dvtest::MensagemDe([] { compras::NotasDaLista(QStringLiteral("(1,2) OR 1=1")); }).isEmpty(), false);
  // Layout 6: one label per partner on the text printer's roll, whatever
  // the number of its notes.
  Nota(901, 50, QStringLiteral("V"), {{"NUMNOTA", 4568}, {"CODPARC", 77}, {"QTDVOL", 2}});
  compras::TfrmEtiqParceiros f;
  f.TipoEtiqueta = 6;
  f.Notas = {900, 901};
  f.FormShow();
  EXPECT_FALSE(f.chkVolume->isEnabled());
  f.cbImpressora->setCurrentText(QStringLiteral("MATRICIAL"));
  f.btnOKClick();
  const QList<QByteArray> rolo = Arquivo(dir_.filePath(QStringLiteral("matricial.prn"))).split('\n');
  ASSERT_EQ(rolo.size(), 7);  // six lines and the end
  EXPECT_EQ(rolo[0], QByteArray("\x1b@\x1bP\x0f") + os::ToCp1252(QStringLiteral("JOSÉ DA CONCEIÇÃO COMÉRCIO DE TINTAS LTD")) + "\r");
  EXPECT_EQ(rolo[2], os::ToCp1252(QStringLiteral("RUA DAS ACÁCIAS,120, SALA 2\r")));
  EXPECT_EQ(rolo[4], os::ToCp1252(QStringLiteral("36300-000     SÃO JOÃO DEL REI - MG\r")));
  EXPECT_EQ(rolo[5], QByteArray(35, ' ') + "\x14\r");
}

// Labels per partner: one row per label with the main, delivery and
// receiving addresses and the contact (the partner's first when the note
// has none); the count from the typed volume, the note's volumes or the
// dialog's quantity. A typed volume becomes QTDVOL only when printed.
TEST_P(PurchaseOutputs, EtiquetasPorParceiroESerie) {
  Insere(QStringLiteral("TSIEND"), {{"CODEND", 5}, {"TIPO", "RUA"}, {"NOMEEND", "PRINCIPAL"}});
  Insere(QStringLiteral("TSIEND"), {{"CODEND", 6}, {"TIPO", "AV"}, {"NOMEEND", "ENTREGA"}});
  Insere(QStringLiteral("TSIEND"), {{"CODEND", 7}, {"TIPO", "AL"}, {"NOMEEND", "RECEBIMENTO"}});
  Insere(QStringLiteral("TSIEND"), {{"CODEND", 8}, {"TIPO", "TV"}, {"NOMEEND", "CONTATO"}});
  Insere(QStringLiteral("TSIBAI"), {{"CODBAI", 6}, {"NOMEBAI", "CENTRO"}});
  Insere(QStringLiteral("TSICID"), {{"CODCID", 7}, {"NOMECID", "BELO HORIZONTE"}, {"UF", 31}});
  Insere(QStringLiteral("TSICID"), {{"CODCID", 8}, {"NOMECID", "CONTAGEM"}, {"UF", 31}});
  Parceiro(77, {{"RAZAOSOCIAL", "CLIENTE 77 LTDA"}, {"CODEND", 5}, {"NUMEND", "10"}, {"CODBAI", 6}, {"CODCID", 7},
                {"CEP", "30100000"}});
  Parceiro(78);
  Insere(QStringLiteral("TGFCPL"), {{"CODPARC", 77}, {"CODENDENTREGA", 6}, {"NUMENTREGA", "20"}, {"CODBAIENTREGA", 6},
                                    {"CODCIDENTREGA", 8}, {"CEPENTREGA", "32000000"}, {"CODENDRECEB", 7},
                                    {"NUMRECEB", "30"}, {"CODBAIRECEB", 6}, {"CODCIDRECEB", 7}});
  Insere(QStringLiteral("TGFCTT"), {{"CODPARC", 77}, {"CODCONTATO", 2}, {"NOMECONTATO", "ANA"}, {"CODEND", 8},
                                    {"CODCID", 8}, {"CODBAI", 6}});
  Insere(QStringLiteral("TGFCTT"), {{"CODPARC", 77}, {"CODCONTATO", 3}, {"NOMECONTATO", "BETO"}});
  TOP(50, QStringLiteral("V"));
  Produto(100, {{"DESCRPROD", "FURADEIRA"}});
  Nota(900, 50, QStringLiteral("V"), {{"NUMNOTA", 4567}, {"CODPARC", 77}, {"QTDVOL", 3}});
  Nota(901, 50, QStringLiteral("V"), {{"NUMNOTA", 4568}, {"CODPARC", 78}, {"QTDVOL", 0}});
  compras::TfrmEtiquetaSelPar d;
  d.CarregaNotas({900, 901});
  d.spiQtd->setValue(2);
  d.PreparaDados();
  db::MemoryTable& t = *d.TabDados;
  ASSERT_EQ(t.RecordCount(), 5);  // 3 volumes of 900, the dialog's 2 for 901
  t.First();
  auto campo = [&t](const char* c) { return t.FieldByName(QLatin1String(c)).AsString(); };
  EXPECT_EQ(campo("RAZAOSOCIAL"), QStringLiteral("CLIENTE 77 LTDA"));
  EXPECT_EQ(campo("NOMEEND"), QStringLiteral("PRINCIPAL"));
  EXPECT_EQ(campo("CEP"), QStringLiteral("30100-000"));
  EXPECT_EQ(campo("ENTREGA_NOMEEND"), QStringLiteral("ENTREGA"));
  EXPECT_EQ(campo("ENTREGA_NOMECID"), QStringLiteral("CONTAGEM"));
  EXPECT_EQ(campo("ENTREGA_UF"), QStringLiteral("MG"));
  EXPECT_EQ(campo("RECEBE_NOMEEND"), QStringLiteral("RECEBIMENTO"));
  EXPECT_EQ(campo("RECEBE_NUM"), QStringLiteral("30"));
  EXPECT_EQ(campo("NOMECONTATO"), QStringLiteral("ANA"));
  EXPECT_EQ(campo("CONTATO_NOMEEND"), QStringLiteral("CONTATO"));
  EXPECT_EQ(campo("QTDETIQUETAS"), QStringLiteral("3"));
  t.Last();
  EXPECT_EQ(campo("SEQUENCIAL"), QStringLiteral("2"));
  EXPECT_EQ(campo("ENTREGA_NOMEEND"), QString());
  // A typed volume wins; stored only by a print, never by a preview.
  db::DataSet& cab = *d.queTGFCAB;
  ASSERT_TRUE(cab.Locate(QStringLiteral("NUNOTA"), {901}));
  cab.Edit();
  cab.FieldByName(QStringLiteral("QTDETIQUETA")).SetAsFloat(4);
  cab.Post();
  d.chkAtualizaVolume->setChecked(true);
  d.pesModelo->setText(QStringLiteral("999"));
  d.pagPropriedades->setCurrentIndex(1);
  dvtest::Foto(d, "frmEtiquetaSelPar.png");
  d.btnOKClick(true);
  EXPECT_EQ(t.RecordCount(), 7);
  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFCAB WHERE NUNOTA = 901"), 0);
  d.btnOKClick(false);
  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFCAB WHERE NUNOTA = 901"), 4);
  EXPECT_EQ(Num("SELECT QTDVOL FROM TGFCAB WHERE NUNOTA = 900"), 3);
  EXPECT_FALSE(dm->dba.InTransaction());
  // "Carregar Volume": each note's volumes into the grid.
  d.btnCarregarVolumeClick();
  EXPECT_EQ(cab.FieldByName(QStringLiteral("QTDETIQUETA")).AsInteger(), 3);

  // One label per serial number of the items.
  Item(900, 1, 100, 2, 1);
  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 900}, {"SEQUENCIA", 1}, {"SERIE", "SN-001"}, {"CODPROD", 100}});
  Insere(QStringLiteral("TGFSER"), {{"NUNOTA", 900}, {"SEQUENCIA", 1}, {"SERIE", "SN-002"}, {"CODPROD", 100}});
  compras::TfrmEtiquetaSelProSerie s;
  s.CarregaNotas({900});
  ASSERT_EQ(s.queTGFITE->RecordCount(), 2);
  dvtest::Foto(s, "frmEtiquetaSelProSerie.png");
  s.PreparaDados();
  db::MemoryTable& e = *s.TabDados;
  ASSERT_EQ(e.RecordCount(), 2);
  QStringList series;
  for (e.First(); !e.Eof(); e.Next()) series << e.FieldByName(QStringLiteral("SERIE")).AsString();
  EXPECT_EQ(series, (QStringList{"SN-001", "SN-002"}));
}

// The product query as a picker: prices from the table's version, the
// discounted price, the free stock (empty without stock rows), a failing
// price routine leaves the price empty; the picked product reaches the
// note items' sub-form; sorting only by the list's columns, kept per user.
class Destino : public QObject {
 public:
  QList<qint64> recebidos;
  bool event(QEvent* e) override {
    if (e->type() == static_cast<QEvent::Type>(ui::MSG_ESCOLHE_PRODUTO)) {
      if (auto* m = dynamic_cast<TEventoMensagemItens*>(e)) recebidos << m->Parametro;
      return true;
    }
    return QObject::event(e);
  }
};

TEST_P(PurchaseOutputs, ConsultaDeProdutosEscolhe) {
  Produto(100, {{"DESCRPROD", "ABACAXI"}, {"REFERENCIA", "R100"}, {"CODVOL", "UN"}});
  Produto(101, {{"DESCRPROD", "BANANA"}, {"REFERENCIA", "R101"}, {"CODVOL", "UN"}});
  Produto(102, {{"DESCRPROD", "SERVICO"}, {"USOPROD", "S"}});
  Produto(103, {{"DESCRPROD", "INATIVO"}, {"ATIVO", "N"}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2020, 1, 1)}});
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", 100}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"TIPO", "V"}, {"VLRVENDA", 10.0}});
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", 101}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"TIPO", "V"}, {"VLRVENDA", 4.0}});
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 100}, {"CODLOCAL", 1}, {"CONTROLE", " "}, {"CODPARC", 0},
                                    {"ESTOQUE", 10.0}, {"RESERVADO", 3.0}, {"ATIVO", "S"}});
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 100}, {"CODLOCAL", 2}, {"CONTROLE", " "}, {"CODPARC", 0},
                                    {"ESTOQUE", 5.0}, {"RESERVADO", 0.0}, {"ATIVO", "S"}});
  auto* j = new compras::TfrmConsProd;
  QPointer<compras::TfrmConsProd> guarda(j);
  j->ediDesc->setText(QStringLiteral("10"));
  j->btnCalcClick();
  db::DataSet& l = j->Lista();
  ASSERT_EQ(l.RecordCount(), 2);
  EXPECT_EQ(l.FieldByName(QStringLiteral("DESCRPROD")).AsString(), QStringLiteral("ABACAXI"));
  EXPECT_DOUBLE_EQ(l.FieldByName(QStringLiteral("Preco")).AsFloat(), 10.0);
  EXPECT_DOUBLE_EQ(l.FieldByName(QStringLiteral("PrecoDesc")).AsFloat(), 9.0);
  EXPECT_DOUBLE_EQ(l.FieldByName(QStringLiteral("ESTOQUE")).AsFloat(), 12.0);
  l.Next();
  EXPECT_TRUE(l.FieldByName(QStringLiteral("ESTOQUE")).IsNull());
  j->ediDesc->setText(QStringLiteral("dez"));
  j->btnCalcClick();
  EXPECT_EQ(j->PrecoDesc(101), j->Preco(101));
  dvtest::Foto(*j, "frmConsProd.png");
  // Opened as a query: picking does nothing; as a picker: the product goes
  // to the sub-form.
  j->DBGrid1DblClick();
  Destino destino;
  j->FormDestino = &destino;
  j->pesProdutoChange(QStringLiteral("ban"));
  EXPECT_EQ(l.FieldByName(QStringLiteral("CODPROD")).AsInteger(), 101);
  j->DBGrid1->clearSelection();
  j->DBGrid1->setCurrentIndex(QModelIndex());
  j->DBGrid1DblClick();
  EXPECT_EQ(destino.recebidos, QList<qint64>{101});
  // Sorting: a calculated column or a name of no column is refused.
  const QString semOrdem = QStringLiteral("Esta coluna não pode ser usada para ordenação.");
  EXPECT_EQ(dvtest::MensagemDe([&] { j->DBGrid1TitleButtonClick(QStringLiteral("Preco")); }), semOrdem);
  EXPECT_EQ(dvtest::MensagemDe([&] { j->DBGrid1TitleButtonClick(QStringLiteral("1; DROP TABLE TGFPRO")); }), semOrdem);
  j->DBGrid1TitleButtonClick(QStringLiteral("REFERENCIA"));
  EXPECT_EQ(j->Ordem, QStringLiteral("REFERENCIA"));
  EXPECT_EQ(j->CampoBusca, QStringLiteral("REFERENCIA"));
  // Prices that cannot be read: no price (not 0), the failure shown.
  Exec(QStringLiteral("ALTER TABLE TGFEXC RENAME TO TGFEXC_FORA"));
  const size_t mensagens = script.script.shown.size();
  j->pesTabelaExit();
  Exec(QStringLiteral("ALTER TABLE TGFEXC_FORA RENAME TO TGFEXC"));
  EXPECT_FALSE(j->Preco(100).has_value());
  EXPECT_TRUE(l.FieldByName(QStringLiteral("Preco")).IsNull());
  EXPECT_GT(script.script.shown.size(), mensagens);
  j->pesTabelaExit();
  EXPECT_EQ(j->Preco(100), Decimal::Inteiro(10));
  // A table without a version.
  j->pesTabela->setText(QStringLiteral("9"));
  EXPECT_EQ(dvtest::MensagemDe([&] { j->pesTabelaExit(); }), QStringLiteral("Tabela não existe ou inativa."));
  j->close();
  delete guarda.data();
  // The sort chosen comes back; a tampered setting falls back to the default.
  compras::TfrmConsProd k;
  EXPECT_EQ(k.Ordem, QStringLiteral("REFERENCIA"));
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("estCPro"),
                         {QStringLiteral("OrdProd=CODPROD; DELETE FROM TGFPRO"), QStringLiteral("Local=N")});
  compras::TfrmConsProd m;
  EXPECT_EQ(m.Ordem, QStringLiteral("DESCRPROD, REFERENCIA"));
}

// The product query prices the whole version in one read: for every case
// the window's price is the price routine's, product by product.
TEST_P(PurchaseOutputs, ConsultaDeProdutosPrecoDaVersao) {
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2020, 1, 1)}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 2}, {"CODTAB", 0}, {"DTVIGOR", Dt(2021, 1, 1)}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 3}, {"CODTAB", 0}, {"DTVIGOR", Dt(2099, 1, 1)}});
  auto preco = [this](int nuTab, int prod, int local, const char* lote, QVariant valor) {
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", nuTab}, {"CODPROD", prod}, {"CODLOCAL", local},
                                      {"CONTROLE", QLatin1String(lote)}, {"TIPO", "V"}, {"VLRVENDA", valor}});
  };
  struct Caso {
    const char* nome;
    int prod;
    std::function<void()> prepara;
    const char* esperado;
  };
  const QList<Caso> casos{
      {"in force, beside other locations", 200, [&] { preco(2, 200, 0, " ", 10.0); preco(2, 200, 5, " ", 99.0); }, "10"},
      {"older version only", 201, [&] { preco(1, 201, 0, " ", 7.0); }, "0"},
      {"future version only", 202, [&] { preco(3, 202, 0, " ", 9.0); }, "0"},
      {"another location or lot only", 203, [&] { preco(2, 203, 5, " ", 11.0); preco(2, 203, 0, "L1", 12.0); }, "0"},
      {"null price", 204, [&] { preco(2, 204, 0, " ", QVariant()); }, "0"},
      {"four decimals", 205, [&] { preco(2, 205, 0, " ", 1.2345); }, "1.2345"},
      {"no price row", 206, [] {}, "0"},
  };
  for (const Caso& c : casos) {
    Produto(c.prod, {{"DECVLR", 2}});
    c.prepara();
  }
  compras::TfrmConsProd j;
  ASSERT_EQ(j.NuTab, std::optional<qint64>(2));
  db::DataSet& l = j.Lista();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const Decimal rotina = Decimal::De(est->ObtemPrecoProduto(2, c.prod, j.Hoje));
    EXPECT_EQ(j.Preco(c.prod), rotina);
    EXPECT_EQ(rotina, *Decimal::DeTexto(QLatin1String(c.esperado)));
    ASSERT_TRUE(l.Locate({QStringLiteral("CODPROD")}, {c.prod}, {}));
    EXPECT_EQ(Decimal::De(l.FieldByName(QStringLiteral("Preco")).AsFloat()), rotina);
  }
}

// The product query's columns in the window's order, prices with the
// product's value decimals, the stock with its quantity decimals and the
// group code through the product-group mask (a plain code without one).
TEST_P(PurchaseOutputs, ConsultaDeProdutosColunas) {
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (102, 'FERRAGENS')"));
  Produto(100, {{"DESCRPROD", "ABACAXI"}, {"DECVLR", 4}, {"DECQTD", 1}, {"CODGRUPOPROD", 102}});
  Produto(101, {{"DESCRPROD", "BANANA"}, {"DECVLR", 2}, {"DECQTD", 0}, {"CODGRUPOPROD", 102}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2020, 1, 1)}});
  for (int p : {100, 101})
    Insere(QStringLiteral("TGFEXC"),
           {{"NUTAB", 1}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"TIPO", "V"}, {"VLRVENDA", 1234.5}});
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 100}, {"CODLOCAL", 1}, {"CONTROLE", " "}, {"CODPARC", 0},
                                    {"ESTOQUE", 10.0}, {"RESERVADO", 2.5}, {"ATIVO", "S"}});
  dm->HierGrupoProd.Mascara = QString();
  dm->HierGrupoProd.Largura = 0;
  compras::TfrmConsProd j;
  const QStringList ordem = j.queProduto->OrdemCampos();
  EXPECT_EQ(ordem.mid(0, 9), (QStringList{"DESCRPROD", "REFERENCIA", "CODPROD", "Preco", "PrecoDesc", "ESTOQUE", "MARCA",
                                          "COMPLDESC", "LOCALIZACAO"}));
  EXPECT_EQ(ordem.mid(11), (QStringList{"CODVOL", "REFFORN", "CODGRUPOPROD", "DESCRGRUPOPROD"}));
  EXPECT_FALSE(j.queProduto->FieldByName(QStringLiteral("DECVLR")).Visible);
  db::DataSet& l = j.Lista();
  auto texto = [&l](const char* campo) { return l.FieldByName(QLatin1String(campo)).DisplayText(); };
  ASSERT_TRUE(l.Locate({QStringLiteral("CODPROD")}, {100}, {}));
  EXPECT_EQ(texto("Preco"), QStringLiteral("1.234,5000"));
  EXPECT_EQ(texto("ESTOQUE"), QStringLiteral("7,5"));
  EXPECT_EQ(texto("CODGRUPOPROD"), QStringLiteral("102"));
  ASSERT_TRUE(l.Locate({QStringLiteral("CODPROD")}, {101}, {}));
  EXPECT_EQ(texto("PrecoDesc"), QStringLiteral("1.234,50"));
  EXPECT_EQ(texto("ESTOQUE"), QString());
  dm->HierGrupoProd.Mascara = QStringLiteral("9.99");
  dm->HierGrupoProd.Largura = 3;
  EXPECT_EQ(texto("CODGRUPOPROD"), QStringLiteral("1.02"));
}

// The settings rows of these screens are there to be listed and changed,
// and each reads as its missing key does under every rule its readers
// apply ("S" on, "N" off, a caption when not blank).
TEST_P(PurchaseOutputs, LinhasDeParametrosComoChavesAusentes) {
  using Regra = std::function<QString(const QString&)>;
  const Regra ligadoS = [](const QString& v) { return QString::number(v == QLatin1String("S")); };
  const Regra ligadoN = [](const QString& v) { return QString::number(v == QLatin1String("N")); };
  const Regra texto = [](const QString& v) { return v.trimmed(); };
  struct Caso {
    const char* chave;
    bool logico;
    QList<Regra> regras;
  };
  const QList<Caso> casos{{"APRVARPNFCOMPRA", true, {ligadoS}}, {"DIMINUIPRECO", true, {ligadoS, ligadoN}},
                          {"PRECOPORCONT", true, {ligadoS}},   {"DESCRREF", false, {texto}},
                          {"DESCRMARCA", false, {texto}},      {"DESCRCOMPL", false, {texto}},
                          {"IMPETIQ", false, {texto}}};
  CarregarParamComerciais(true);
  const TParamComerciais comLinhas = ParamComerciais;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.chave);
    const QString chave = QLatin1String(c.chave);
    auto le = [&] { return c.logico ? dm->ParamLogico(chave) : dm->ParamTexto(chave); };
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0"),
                    {{QStringLiteral("C"), {chave}}})
                  .toInt(),
              1);
    const QString comLinha = le();
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = :C"), {{QStringLiteral("C"), {chave}}});
    const QString semLinha = le();
    for (const Regra& r : c.regras) EXPECT_EQ(r(comLinha), r(semLinha));
  }
  CarregarParamComerciais(true);
  EXPECT_EQ(ParamComerciais.Custo.PrecoPorCont, comLinhas.Custo.PrecoPorCont);
  EXPECT_EQ(ParamComerciais.DescrRef, comLinhas.DescrRef);
  EXPECT_EQ(ParamComerciais.DescrMarca, comLinhas.DescrMarca);
  EXPECT_EQ(ParamComerciais.DescrCompl, comLinhas.DescrCompl);
}

// The sale-price variation of a purchase's products: rises, the first
// price of a table, decreases only under DIMINUIPRECO, unchanged prices
// never; sorting by description twice reverses it.
TEST_P(PurchaseOutputs, VariacaoDePrecos) {
  TOP(60, QStringLiteral("C"));
  for (int p : {100, 101, 102, 103}) Produto(p, {{"DESCRPROD", QStringLiteral("PRODUTO %1").arg(p)}});
  Nota(800, 60, QStringLiteral("C"));
  for (int p : {100, 101, 102, 103}) Item(800, p - 99, p, 1, 1);
  Insere(QStringLiteral("TGFNTA"), {{"CODTAB", 1}, {"NOMETAB", "VAREJO"}, {"ATIVO", "S"}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 1}, {"DTVIGOR", Dt(2026, 11, 1)}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 2}, {"CODTAB", 1}, {"DTVIGOR", Dt(2026, 12, 10)}});
  auto preco = [this](int nuTab, int prod, double v) {
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", nuTab}, {"CODPROD", prod}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"TIPO", "V"}, {"VLRVENDA", v}});
  };
  preco(1, 100, 10.0);
  preco(2, 100, 10.5);
  preco(2, 101, 8.0);
  preco(1, 102, 20.0);
  preco(2, 102, 18.0);
  preco(1, 103, 5.0);
  preco(2, 103, 5.0);
  compras::TfrmVarPrecoCentral d;
  ASSERT_TRUE(d.CarregaVariacoes(800, QDate(2026, 12, 10)));
  db::DataSet& q = *d.dsetSingle;
  QMap<qint64, QList<double>> linhas;
  for (q.First(); !q.Eof(); q.Next())
    linhas[q.FieldByName(QStringLiteral("CODPROD")).AsInteger()] = {q.FieldByName(QStringLiteral("VLRANTERIOR")).AsFloat(),
                                                                     q.FieldByName(QStringLiteral("VARIACAO")).AsFloat(),
                                                                     q.FieldByName(QStringLiteral("VARIACAOVLR")).AsFloat()};
  EXPECT_EQ(linhas.keys(), (QList<qint64>{100, 101}));
  EXPECT_EQ(linhas[100], (QList<double>{10.0, 5.0, 0.5}));
  EXPECT_EQ(linhas[101], (QList<double>{0.0, 0.0, 8.0}));
  dvtest::Foto(d, "frmVarPrecoCentral.png");
  ParamLogico(QStringLiteral("DIMINUIPRECO"), "S");
  ASSERT_TRUE(d.CarregaVariacoes(800, QDate(2026, 12, 10)));
  EXPECT_EQ(q.RecordCount(), 3);
  d.griDetalheTitleButtonClick(QStringLiteral("DESCRPROD"));
  d.griDetalheTitleButtonClick(QStringLiteral("DESCRPROD"));
  EXPECT_EQ(d.Ordem(), QStringLiteral("DESCRPROD Desc"));
  q.First();
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODPROD")).AsInteger(), 102);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.griDetalheTitleButtonClick(QStringLiteral("CODPROD; DROP")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  EXPECT_FALSE(d.CarregaVariacoes(800, QDate(2026, 12, 11)));
}

DV_DB_TEST_SUITE(PurchaseOutputs);

// After a purchase is confirmed from the header (TOP that prices, under
// APRVARPNFCOMPRA), the header asks and shows the prices that rose; under
// DIMINUIPRECO those that fell as well; nothing is asked without a change.
class PurchaseOutputsCabecalho : public ResumoTest {
 protected:
  void TearDown() override {
    RegistroFrmVarPrecoCentral::Registra({});
    ResumoTest::TearDown();
  }
};

TEST_P(PurchaseOutputsCabecalho, CompraConfirmadaMostraVariacoes) {
  const QDate hoje = os::ToQDate(dm->DataServidor());
  TOP(60, QStringLiteral("C"), {{"PRECIFICA", "S"}});
  Parceiro(1);
  for (int p : {100, 101}) Produto(p);
  Nota(800, 60, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 9}});
  Item(800, 1, 100, 1, 1, {{"STATUSNOTA", "L"}});
  Item(800, 2, 101, 1, 1, {{"STATUSNOTA", "L"}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 1}, {"DTVIGOR", QVariant(hoje.addDays(-30))}});
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 2}, {"CODTAB", 1}, {"DTVIGOR", QVariant(hoje)}});
  for (auto [nuTab, prod, v] : {std::tuple{1, 100, 10.0}, {2, 100, 11.0}, {1, 101, 9.0}, {2, 101, 8.0}})
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", nuTab}, {"CODPROD", prod}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"TIPO", "V"}, {"VLRVENDA", v}});
  ParamLogico(QStringLiteral("APRVARPNFCOMPRA"), "S");
  compras::RegistraVarPrecoCentral();
  Motor();
  auto resumo = Cria('C');
  resumo->AbrirNota(800, QLatin1Char('C'));
  auto mostrado = [&](int& linhas) {
    return dvtest::QuandoModal<compras::TfrmVarPrecoCentral>([&linhas](compras::TfrmVarPrecoCentral& j) {
      linhas = j.dsetSingle->RecordCount();
      dvtest::Foto(j, "frmVarPrecoCentral_cabecalho.png");
      j.accept();
    });
  };
  int linhas = -1;
  {
    auto vigia = mostrado(linhas);
    ui_.script.Push(ui::mrYes);
    confirmacaoNota::MostraVariacaoPrecos(*dm, 800, QLatin1Char('C'), resumo->CampoTOP(QStringLiteral("PRECIFICA")));
  }
  EXPECT_EQ(ui_.script.Last().text,
            QStringLiteral("Houve variação no preço de venda.\r\n\r\nDeseja visualizar os produtos com variação? "));
  EXPECT_EQ(linhas, 1);  // product 100 rose; 101 fell
  ParamLogico(QStringLiteral("DIMINUIPRECO"), "S");
  {
    auto vigia = mostrado(linhas);
    ui_.script.Push(ui::mrYes);
    confirmacaoNota::MostraVariacaoPrecos(*dm, 800, QLatin1Char('C'), resumo->CampoTOP(QStringLiteral("PRECIFICA")));
  }
  EXPECT_EQ(linhas, 2);
  // No change: nothing asked.
  Exec(QStringLiteral("UPDATE TGFEXC SET VLRVENDA = 10 WHERE NUTAB = 2 AND CODPROD = 100"));
  Exec(QStringLiteral("UPDATE TGFEXC SET VLRVENDA = 9 WHERE NUTAB = 2 AND CODPROD = 101"));
  const size_t antes = ui_.script.shown.size();
  confirmacaoNota::MostraVariacaoPrecos(*dm, 800, QLatin1Char('C'), resumo->CampoTOP(QStringLiteral("PRECIFICA")));
  EXPECT_EQ(ui_.script.shown.size(), antes);
}

DV_DB_TEST_SUITE(PurchaseOutputsCabecalho);

// Two sessions link the same box to two orders at once: one wins, no drum
// is linked twice.
class PurchaseOutputsEstacoes : public PurchaseOutputs {};

TEST_P(PurchaseOutputsEstacoes, MesmaCaixaEmDoisPedidos) {
  Tambores();
  Nota(501, 50, QStringLiteral("P"), {{"NUMNOTA", 56}});
  Item(501, 1, 100, 750, 2, {{"CODVOL", "KG"}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'TAMBOR', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("TAMBOR"), QStringLiteral("tambor-1"))}}});
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("TAMBOR"), QStringLiteral("tambor-1"),
                                      QStringLiteral("VinculaCaixas"), {{"500", "10"}, {"501", "10"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0;
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    if (e.saida.trimmed() == QLatin1String("OK")) ++ok;
    // Refused while linking, or (when the other had already committed) the
    // box no longer offered at all.
    else EXPECT_TRUE(e.saida.contains(QLatin1String("caixa 10")) ||
                     e.saida.contains(QLatin1String("Nenhuma caixa a ser confimada.")))
        << e.saida.toStdString();
  }
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFGAL WHERE NROCAIXA = '10' AND NUNOTA IS NOT NULL"), 2);
  EXPECT_EQ(Num("SELECT COUNT(DISTINCT NUNOTA) FROM TGFGAL WHERE NROCAIXA = '10'"), 1);
}

DV_DB_TEST_SUITE_POSTGRES(PurchaseOutputsEstacoes);

}  // namespace apos_compra_test
}  // namespace
