// A report made from scratch in a family window and its editor: fields,
// order with a break, a filter line, saved with a code from TGFNUM; found in
// the tree, duplicated with its access rows, previewed through the engine,
// personalised with a control moved and stored, and its rows exported.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "base/TovQuery.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/forms/dualList.h"
#include "base/report/designer.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/relFormCadastro.h"
#include "base/report/relFormCadastroPaginas.h"
#include "base/report/relFormImpressao.h"
#include "base/security/frmExportacao.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "platform/ui/Mensagens.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Modal.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsE2E = QList<QPair<QString, db::BoundValue>>;

// The fixture swaps the preview window for a text dump, so a test can read what the engine printed
// instead of looking at a screen. Seeded rows describe one product report type, six products and
// the code counter. The helpers below read the database and the dump back.
class LauncherE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // ExibePreview is static, so it outlives the test. The old hook is kept for TearDown to put
    // back, because the lambda below captures this fixture and would dangle once the fixture is
    // gone.
    antesPreview = TdmRelatImpressao::ExibePreview;
    // A preview overwrites the dump of the one before it, and the counter tells a new dump from a
    // stale one.
    TdmRelatImpressao::ExibePreview = [this](rel::Relatorio& r) {
      rel::SaidaDespejo d;
      rel::Motor(r).Imprime(d);
      despejo = d.resultado;
      ++previas;
    };
    Exec(QStringLiteral("INSERT INTO TSIGRE (CODGRUPOREL, DESCRGRUPOREL, CODGRUPORELPAI, GRAU) "
                        "VALUES (0, 'RELATORIOS', -999999999, 0)"));
    // code | parent | title | label | kind | total | mask | expression
    for (const char* l : {"10|1|S|Produtos|S|N||", "11|10|N|Código|I|N||PRO.CODPROD",
                          "12|10|N|Produto|S|N||PRO.DESCRPROD", "13|10|N|Marca|S|N||PRO.MARCA",
                          "14|10|N|Valor|F|S|#,##0.00|PRO.CODPROD * 1.5"}) {
      // Empty parts are kept, so a row yields eight pieces even when the mask and expression are
      // blank. The trailing bars of row 10 matter: without them c[6] and c[7] would be out of
      // range.
      const QStringList c = QString::fromUtf8(l).split(QLatin1Char('|'));
      Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                          "TAMANHO, ALINHAMENTO, TOTALIZA, MASCARA, EXPRESSAO, TABELAS, LIGACAO) VALUES (:C, 'ESTRPRO', "
                          ":C, :P, :S, :D, :T, 12, 0, :X, :M, :E, 'TGFPRO PRO', '')"),
           {{QStringLiteral("C"), {c[0].toInt()}}, {QStringLiteral("P"), {c[1].toInt()}}, {QStringLiteral("S"), {c[2]}},
            {QStringLiteral("D"), {c[3]}}, {QStringLiteral("T"), {c[4]}}, {QStringLiteral("X"), {c[5]}},
            {QStringLiteral("M"), {c[6]}}, {QStringLiteral("E"), {c[7]}}});
    }
    // Odd codes are ALFA and even ones BETA. With the filter of codes above 2, products 3 and 5
    // stay under ALFA, and 4 and 6 under BETA.
    for (int p = 1; p <= 6; ++p)
      Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, MARCA) VALUES (:C, :D, :M)"),
           {{QStringLiteral("C"), {p}}, {QStringLiteral("D"), {QStringLiteral("PROD %1").arg(p)}},
            {QStringLiteral("M"), {p % 2 ? QStringLiteral("ALFA") : QStringLiteral("BETA")}}});
    // The counter starts at 40, so the first report saved gets 41, the code written into the
    // queries of the test.
    Exec(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD) VALUES ('TSIIMP', 1, ' ', 40)"));
    // The access row that the test inserts before duplicating is for this same user code, 5.
    dm->CodUsuLogado = 5;
    dm->CodGrupoUsu = 10;
    dm->NomeUsuLogado = QStringLiteral("BIA");
    // The entry is keyed by the class name handed to the window, TrelEstPro, in capitals.
    dm->ListaAcessos = QStringList{QStringLiteral("TRELESTPRO=111111")};
  }
  void TearDown() override {
    // The hook goes back before the base class takes its own set-up down.
    TdmRelatImpressao::ExibePreview = antesPreview;
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql, const ParamsE2E& p = {}) { dm->dba.ExecSQL(sql, p); }
  QString Valor(const QString& sql, const ParamsE2E& p = {}) { return dm->dba.SelectValue(sql, p).toString(); }
  // A dump line is split by semicolons: counting from 0, field 1 is the band, field 2 the x, and
  // the text runs from field 4 on.
  QStringList Linhas(const QString& banda) const {
    QStringList r;
    for (const QString& l : despejo.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (l.section(QLatin1Char(';'), 1, 1) == banda) r << l;
    return r;
  }
  // The x of the detail line whose text is `texto`.
  int XDoDetalhe(const QString& texto) const {
    // The text is taken from field 4 to the end of the line, so a text with semicolons in it still
    // compares whole.
    for (const QString& l : Linhas(QStringLiteral("DetailBand1")))
      if (l.section(QLatin1Char(';'), 4) == texto) return l.section(QLatin1Char(';'), 2, 2).toInt();
    // A control may stand at x 0, so "not found" has to be negative. The caller asserts on that
    // before using the value.
    return -1;
  }
  std::function<void(rel::Relatorio&)> antesPreview;
  QString despejo;
  int previas = 0;
};

TEST_P(LauncherE2E, RelatorioDoComecoAoFim) {
  TrelFormImpressao w(*dm, QStringLiteral("TrelEstPro"));
  // The window lives on the stack, so Qt must not delete it when it closes.
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  w.FormCreate();
  w.SetaTipo(QStringLiteral("estrpro"), QStringLiteral("Relatório de Produtos"));

  // A new report in the editor.
  w.Incluir();
  ASSERT_TRUE(w.ModoEdicao());
  // The pointer belongs to the window. The test asks for it again after each later Alterar instead
  // of keeping this one.
  TrelFormCadastro* ed = w.Editor();
  ASSERT_NE(ed, nullptr);
  ed->edtNome->setText(QStringLiteral("Produtos por marca"));
  ed->edtNomeChange();
  ed->pgcRelatorio->setCurrentWidget(ed->tbsDetalhes);
  for (const char* campo : {"Marca", "Produto", "Valor"}) {
    // LocalizaCampo picks the field by its label and btnIncluiClick adds the picked one, so the
    // two calls go in pairs. The order of the loop becomes the stored column order.
    ed->LocalizaCampo(QString::fromUtf8(campo));
    ed->btnIncluiClick();
  }
  EXPECT_EQ(ed->CamposEscolhidos(), (QStringList{"Marca", "Produto", "Valor"}));
  // Order by brand and product, breaking on the brand.
  ed->pgcRelatorio->setCurrentWidget(ed->tbsOrdem);
  ed->odOrdem->SetEscolhidos({QStringLiteral("Marca"), QStringLiteral("Produto")});
  ed->OrdemMudou();
  // The check boxes are indexed from 0 but the handler takes the position from 1, so both lines
  // mean the first order field, Marca.
  ed->chkQuebra[0]->setChecked(true);
  ed->chkQuebraClick(1);
  // Only products above 2.
  ed->pgcRelatorio->setCurrentWidget(ed->tbsFiltros);
  // The field comes first, then the sign and the number, and AdicionaFiltro builds the line from
  // the three. The saved line keeps the ">" of the sign without its wording.
  ed->SelecionaCampoFiltro(QStringLiteral("Código"));
  ed->Paginas->cbxSinal->setEditText(QStringLiteral("> maior que"));
  ed->Paginas->edtNumero->setText(QStringLiteral("2"));
  ed->AdicionaFiltro();
  w.Gravar();

  const ParamsE2E porNome = {{QStringLiteral("N"), {QStringLiteral("Produtos por marca")}}};
  const QString cod = Valor(QStringLiteral("SELECT CODREL FROM TSIIMP WHERE TIPO = 'ESTRPRO' AND NOME = :N"), porNome);
  ASSERT_EQ(cod, QStringLiteral("41"));  // the next code of TGFNUM
  // The counter row must move along with the saved report, or the next new report would be given
  // 41 again.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TSIIMP'")), QStringLiteral("41"));
  // The lists are stored as one text with CR LF between the labels and none after the last.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ESCOLHIDOS FROM TSIIMP WHERE CODREL = 41")),
            QStringLiteral("Marca\r\nProduto\r\nValor"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT ORDEM FROM TSIIMP WHERE CODREL = 41")), QStringLiteral("Marca\r\nProduto"));
  EXPECT_TRUE(Valor(QStringLiteral("SELECT RESUMO FROM TSIIMP WHERE CODREL = 41")).contains(QLatin1Char('1')));
  EXPECT_EQ(Valor(QStringLiteral("SELECT FILTROS FROM TSIIMP WHERE CODREL = 41")).trimmed(),
            QStringLiteral("( :Código: > 2)"));
  // Saving also leaves a log row under the report's code, here of type C.
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPO FROM TSILRE WHERE NUREL = 41")), QStringLiteral("C"));

  // Found in the group tree.
  w.AlternaModo(false);
  // The report is picked by its code, and the calls that follow, such as Duplicar, work on the
  // picked one.
  ASSERT_TRUE(w.SelecionaChave(41));
  EXPECT_EQ(w.treRelatorios->currentItem()->text(0), QStringLiteral("41-Produtos por marca"));

  // Duplicated with its access rows.
  Exec(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
                      "VALUES (5, 0, 41, 'S', 'S', 'N', 'N', 'S')"));
  w.Duplicar();
  // The copy is found by its NOVO prefix, since its code is not fixed by the test.
  const QString copia = Valor(QStringLiteral("SELECT CODREL FROM TSIIMP WHERE NOME = 'NOVO Produtos por marca'"));
  ASSERT_FALSE(copia.isEmpty());
  // The access row was written for report 41 alone, so finding one under the copy's code shows
  // that it was carried over.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ALTERA FROM TSIACI WHERE CODREL = :C AND CODUSU = 5"),
                  {{QStringLiteral("C"), {copia.toInt()}}}),
            QStringLiteral("S"));

  // Previewed through the engine: products 3 to 6 under their brands.
  ASSERT_TRUE(w.SelecionaChave(41));
  // The hook runs before this call returns, so the counter and the dump can be read straight away.
  ASSERT_TRUE(w.RecebeMensagem(ui::MSG_VISUALIZAR, nullptr));
  ASSERT_EQ(previas, 1);
  EXPECT_TRUE(despejo.contains(QStringLiteral("PROD 3")));
  EXPECT_FALSE(despejo.contains(QStringLiteral("PROD 2")));
  // A control prints its own dump line, so filtering by "PROD " counts the product names: 3, 4, 5
  // and 6.
  EXPECT_EQ(Linhas(QStringLiteral("DetailBand1")).filter(QStringLiteral("PROD ")).size(), 4);
  // Sorting by brand brings products 3 and 5 together, so ALFA heads one group and not two.
  EXPECT_EQ(Linhas(QStringLiteral("QRGroup1")).filter(QStringLiteral("ALFA")).size(), 1);
  // This is the x in the layout made on the fly, kept to compare with the moved control.
  const int xAntes = XDoDetalhe(QStringLiteral("PROD 3"));
  ASSERT_GE(xAntes, 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE NUREL = 41 AND TIPO = 'V'")), QStringLiteral("1"));

  // Personalised: the layout is generated, a control moved and stored.
  w.Alterar();
  ASSERT_TRUE(w.ModoEdicao());
  ed = w.Editor();
  ed->cbPersonalizado->setCurrentIndex(0);
  ed->cbPersonalizadoChange();
  // The handler changes the editor's working copy. The table is checked after Gravar.
  EXPECT_EQ(ed->Copia->FieldByName(QStringLiteral("PERSONALIZADO")).AsString(), QStringLiteral("S"));
  ed->pgcRelatorio->setCurrentWidget(ed->tbsLayout);
  TQRTovrelaEditor& layout = *ed->Paginas->qreLayout;
  rel::Banda* det = layout.Relatorio().Primeira(rel::TipoBanda::Detalhe);
  ASSERT_NE(det, nullptr);
  rel::Controle* produto = nullptr;
  // The control may name the field directly or inside an expression, so both are tried. The loop
  // runs on, and the last match wins.
  for (auto& c : det->controles)
    if (c->campo == QLatin1String("Produto") || c->expressao.contains(QLatin1String("Produto"))) produto = c.get();
  ASSERT_NE(produto, nullptr);
  // The name is copied because the layout is later read back into another report, where this
  // pointer means nothing.
  const QString nomeProduto = produto->nome;
  layout.Seleciona(produto);
  layout.Move(20, 0);
  // The answer is queued before Gravar, which asks the question while it runs.
  script.script.Push(ui::mrYes);  // "Deseja salvar o LAYOUT personalizado"
  w.Gravar();
  EXPECT_EQ(Valor(QStringLiteral("SELECT PERSONALIZADO FROM TSIIMP WHERE CODREL = 41")), QStringLiteral("S"));
  // The layout is loaded from the table into an empty report, so the check rests on what was
  // stored and not on the editor's memory.
  rel::Relatorio guardado;
  rel::CarregaLayout(guardado, Valor(QStringLiteral("SELECT GRAFIC FROM TSIIMP WHERE CODREL = 41")));
  ASSERT_NE(guardado.ProcuraControle(nomeProduto), nullptr);

  // The stored layout runs with the control where it was put.
  w.AlternaModo(false);
  ASSERT_TRUE(w.SelecionaChave(41));
  ASSERT_TRUE(w.RecebeMensagem(ui::MSG_VISUALIZAR, nullptr));
  ASSERT_EQ(previas, 2);
  EXPECT_EQ(Linhas(QStringLiteral("DetailBand1")).filter(QStringLiteral("PROD ")).size(), 4);
  // The move was 20 to the right, so a name printed at x 100 before would now be at 120.
  EXPECT_EQ(XDoDetalhe(QStringLiteral("PROD 3")), xAntes + 20);

  // The rows exported as CSV and as fixed width from the grid.
  w.Alterar();
  ed = w.Editor();
  ed->pgcRelatorio->setCurrentWidget(ed->tbsGrade);
  ed->btnMontarClick();  // "&Montar": the grid's rows under the report's filter
  ASSERT_NE(ed->ConsultaMontada(), nullptr);
  QTemporaryDir pasta;
  const QString csv = QDir(pasta.path()).filePath(QStringLiteral("produtos.csv"));
  // The handler is set up before ExportaTabela, because that call waits for the dialog and the
  // click on OK is what ends it.
  auto primeira = dvtest::QuandoModal<TfrmExportacao>([&](TfrmExportacao& d) {
    d.edtArquivo->setText(csv);
    d.btnOK->click();
  });
  ed->ExportaTabela();
  // The dialog gives the name the extension of its kind.
  QFile fc(QDir(pasta.path()).filePath(QStringLiteral("produtos.CSV")));
  ASSERT_TRUE(fc.open(QIODevice::ReadOnly)) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  const QList<QByteArray> linhasCsv = fc.readAll().split('\n');
  // Each row ends in a line feed, so splitting four rows gives a fifth, empty piece. There is no
  // heading line: piece 0 is already the ALFA row.
  ASSERT_EQ(linhasCsv.size(), 5);  // four rows and the end
  EXPECT_TRUE(linhasCsv.at(0).startsWith("\"ALFA\",\"PROD 3\","));
  const QString txt = QDir(pasta.path()).filePath(QStringLiteral("produtos.txt"));
  auto segunda = dvtest::QuandoModal<TfrmExportacao>([&](TfrmExportacao& d) {
    d.chkTamFixo->setChecked(true);
    d.edtArquivo->setText(txt);
    d.btnOK->click();
  });
  ed->ExportaTabela();
  QFile ft(QDir(pasta.path()).filePath(QStringLiteral("produtos.TXT")));
  ASSERT_TRUE(ft.open(QIODevice::ReadOnly));
  const QList<QByteArray> linhasTxt = ft.readAll().split('\n');
  ASSERT_EQ(linhasTxt.size(), 5);
  // Pieces 0 and 3 are the first and last rows, PROD 3 of ALFA and PROD 6 of BETA. Equal sizes
  // show that the columns are padded.
  EXPECT_EQ(linhasTxt.at(0).size(), linhasTxt.at(3).size());
  EXPECT_TRUE(linhasTxt.at(0).startsWith("ALFA"));
  w.Cancelar();
}

DV_DB_TEST_SUITE(LauncherE2E);

}  // namespace
