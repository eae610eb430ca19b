// The note import from the export file, on both engines (HubActionsImport):
// a note exported and imported again over its own deleted rows gives the
// same rows; an old-form file is read; a collision stops the import, rolls
// back what it had written, shows the differing columns and writes over
// only on request; unticked tables and print models outside the template
// folder stay out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QAction>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/servicos/ExibeExportacaoNota.h"
#include "commercial/central/arquivoExportacao.h"
#include "commercial/central/exportaNota.h"
#include "commercial/central/frmInsu001.h"
#include "commercial/central/importaNota.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace importaNota_test {

class HubActionsImport : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    dm->CodUsuLogado = 0;
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    Parceiro(5, {{"NOMEPARC", "Cliente Cinco"}});
    Produto(100);
  }
  // Every row of a table's SELECT in a text that compares whole rows.
  QStringList Linhas(const QString& sql) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = {sql};
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) {
      QStringList cols;
      for (int i = 0; i < q.FieldCount(); ++i)
        cols << q.Fields(i).FieldName() + QLatin1Char('=') +
                    (q.Fields(i).IsNull() ? QStringLiteral("<null>")
                                          : exportacao::TextoValor(q.Fields(i).Value(), q.Fields(i).DataType()));
      r << cols.join(QLatin1Char('|'));
    }
    return r;
  }
  TfrmImportNota* Tela(TfrmImportNota& f, const QByteArray& arquivo) {
    f.memImport->setPlainText(exportacao::LinhasArquivo(arquivo).join(QLatin1Char('\n')));
    return &f;
  }
};

// Exported, deleted and imported again: the header, items, product and
// partner come back identical, the description holding a quote, "/>" and a
// line break included; rows already stored unchanged count as imported.
TEST_P(HubActionsImport, ExportadaEImportadaDaOsMesmosRegistros) {
  const QString descr = QStringLiteral("Parafuso 3/8\" fecha /> e\r\nsegue");
  Exec(QStringLiteral("UPDATE TGFPRO SET DESCRPROD = :D WHERE CODPROD = 100"), {{QStringLiteral("D"), conv::Txt(descr)}});
  Nota(90, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"NUMNOTA", 90}, {"VLRNOTA", 12.34}, {"OBSERVACAO", descr}});
  Item(90, 1, 100, 2, 10);
  Item(90, 2, 100, 1.5, 3.3333);
  const QStringList tabelas{QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = 90"),
                            QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 90 ORDER BY SEQUENCIA"),
                            QStringLiteral("SELECT * FROM TGFPRO WHERE CODPROD = 100"),
                            QStringLiteral("SELECT * FROM TGFPAR WHERE CODPARC = 5")};
  QList<QStringList> antes;
  for (const QString& t : tabelas) antes << Linhas(t);
  TExportaNota e(dm->dba);
  const QByteArray arquivo = exportacao::Arquivo(e.ExportaNotas({90}));
  for (const char* d : {"DELETE FROM TGFITE WHERE NUNOTA = 90", "DELETE FROM TGFCAB WHERE NUNOTA = 90",
                        "DELETE FROM TGFPRO WHERE CODPROD = 100", "DELETE FROM TGFPAR WHERE CODPARC = 5"})
    Exec(QString::fromLatin1(d));
  TfrmImportNota f;
  Tela(f, arquivo)->btnImportarClick();
  EXPECT_TRUE(f.UltimaColisao.Vazia());
  for (int i = 0; i < tabelas.size(); ++i) EXPECT_EQ(Linhas(tabelas[i]), antes[i]) << tabelas[i].toStdString();
  const QString log = f.memErroPK->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("======== Inicio Tabela: Parceiro - TGFPAR\nChave : 5 importada")));
  EXPECT_TRUE(log.contains(QStringLiteral("Chave : 90,2 importada")));
  EXPECT_TRUE(log.contains(QStringLiteral("xxxxxxx Tabela Desmarcada: TOP - TGFTOP")));
  EXPECT_FALSE(dm->dba.InTransaction());
  // Imported again over itself: every row is already there unchanged.
  f.btnImportarClick();
  EXPECT_TRUE(f.UltimaColisao.Vazia());
  EXPECT_EQ(Linhas(tabelas[1]), antes[1]);
  if (!dvtest::PastaFotos().isEmpty()) {
    f.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(f, "importacao_nota.png"));
  }
}

// A file of the older form: no declaration, values as they stand, numbers
// in the regional format; a field line with leading blanks and a column the
// table lacks are ignored; a block of only such lines adds nothing.
TEST_P(HubActionsImport, ArquivoDaFormaAntiga) {
  const QByteArray antigo =
      "<TABELA name=\"TGFPAR\">\r\n<CAMPO name=\"CODPARC\" value=\"77\"/>\r\n"
      "<CAMPO name=\"NOMEPARC\" value=\"Joao & Filhos\"/>\r\n  <CAMPO name=\"RAZAOSOCIAL\" value=\"ignorada\"/>\r\n"
      "<CAMPO name=\"NAOEXISTE\" value=\"1\"/>\r\n</TABELA>\r\n"
      "<TABELA name=\"TGFPAR\">\r\n<CAMPO name=\"NAOEXISTE\" value=\"2\"/>\r\n</TABELA>\r\n";
  TfrmImportNota f;
  Tela(f, antigo)->btnImportarClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 77")).toString(),
            QStringLiteral("Joao & Filhos"));
  EXPECT_TRUE(Valor(QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = 77")).isNull());
  EXPECT_EQ(f.memErroPK->toPlainText().count(QStringLiteral(" importada")), 1);
}

// A partner stored under another name stops the import: the rows written
// before it in the same transaction go back, the log and the grid show the
// name's difference; case and blanks alone are no difference; the double
// click writes the imported name over the stored one.
TEST_P(HubActionsImport, ColisaoMostraDiferencasESobrepoeSoAPedido) {
  const QByteArray arquivo = exportacao::Arquivo(
      {{QStringLiteral("TGFVOL"), {{QStringLiteral("CODVOL"), QStringLiteral("CX")}, {QStringLiteral("DESCRVOL"), QStringLiteral("CAIXA")}}},
       {QStringLiteral("TGFPAR"), {{QStringLiteral("CODPARC"), QStringLiteral("5")}, {QStringLiteral("NOMEPARC"), QStringLiteral(" cliente cinco ")}}},
       {QStringLiteral("TGFPAR"), {{QStringLiteral("CODPARC"), QStringLiteral("6")}, {QStringLiteral("NOMEPARC"), QStringLiteral("Outro Nome")}}}});
  Parceiro(6, {{"NOMEPARC", "Nome Antigo"}});
  TfrmImportNota f;
  Tela(f, arquivo)->btnImportarClick();
  ASSERT_EQ(f.UltimaColisao.Diferencas.size(), 1);
  EXPECT_EQ(f.UltimaColisao.Diferencas[0].Coluna, QStringLiteral("NOMEPARC"));
  EXPECT_EQ(f.griImport->rowCount(), 1);
  EXPECT_EQ(f.griImport->item(0, 1)->text(), QStringLiteral("Nome Antigo"));
  const QString log = f.memErroPK->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Chave : 5 importada")));
  EXPECT_TRUE(log.contains(QStringLiteral("----------------\n<TABELA name=\"TGFPAR\">\nChave: CODPARC=6\nCampo \"NOMEPARC\" "
                                          "Valor Antigo \"Nome Antigo\" Valor Novo \"Outro Nome\"")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVOL WHERE CODVOL = 'CX'")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 6")).toString(), QStringLiteral("Nome Antigo"));
  EXPECT_FALSE(dm->dba.InTransaction());
  f.griImportDblClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 6")).toString(), QStringLiteral("Outro Nome"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 5")).toString(), QStringLiteral("Cliente Cinco"));
  f.btnImportarClick();
  EXPECT_TRUE(f.UltimaColisao.Vazia());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVOL WHERE CODVOL = 'CX'")).toInt(), 1);
}

// Unticking a table skips it with its log line; the configuration tables
// start unticked; a print model whose path leaves the template folder is
// refused when its table is ticked, and the import is undone.
TEST_P(HubActionsImport, TabelasDesmarcadasEModelosForaDaPasta) {
  QTemporaryDir pasta;
  ParamTexto(QString::fromLatin1(dv::kPastaModelos), pasta.path());
  const QByteArray arquivo = exportacao::Arquivo(
      {{QStringLiteral("TGFPAR"), {{QStringLiteral("CODPARC"), QStringLiteral("8")}, {QStringLiteral("NOMEPARC"), QStringLiteral("Oito")}}},
       {QStringLiteral("TGFMON"), {{QStringLiteral("CODMODNF"), QStringLiteral("40")}, {QStringLiteral("CAMINHO"), QStringLiteral("../../etc/modelo.txt")}}}});
  TfrmImportNota f;
  QStringList desmarcadas;
  for (int i = 0; i < f.chkTabelas->count(); ++i)
    if (f.chkTabelas->item(i)->checkState() != Qt::Checked) desmarcadas << f.chkTabelas->item(i)->text();
  EXPECT_EQ(desmarcadas, (QStringList{QStringLiteral("TOP - TGFTOP"), QStringLiteral("Contabilização da TOP - TGFCTB"),
                                      QStringLiteral("Restrições da TOP - TGFREP"),
                                      QStringLiteral("Modelos de Ped./Notas - TGFMON"),
                                      QStringLiteral("Controle de Numeração - TGFNUM")}));
  for (int i = 0; i < f.chkTabelas->count(); ++i) {
    QListWidgetItem* it = f.chkTabelas->item(i);
    if (it->text() == QLatin1String("Parceiro - TGFPAR")) it->setCheckState(Qt::Unchecked);
    if (it->text() == QLatin1String("Modelos de Ped./Notas - TGFMON")) it->setCheckState(Qt::Checked);
  }
  Tela(f, arquivo);
  EXPECT_TRUE(dvtest::MensagemDe([&] { f.btnImportarClick(); }).startsWith(QStringLiteral("O caminho do modelo")));
  EXPECT_TRUE(f.memErroPK->toPlainText().contains(QStringLiteral("xxxxxxx Tabela Desmarcada: Parceiro - TGFPAR")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMON WHERE CODMODNF = 40")).toInt(), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_TRUE(importacao::CaminhoNaPasta(QStringLiteral("notas/nf.txt"), pasta.path()));
  EXPECT_TRUE(importacao::CaminhoNaPasta(pasta.filePath(QStringLiteral("nf.txt")), pasta.path()));
  EXPECT_FALSE(importacao::CaminhoNaPasta(QStringLiteral("/etc/passwd"), pasta.path()));
  EXPECT_FALSE(importacao::CaminhoNaPasta(pasta.path() + QStringLiteral("x/nf.txt"), pasta.path()));
  // An empty memo, a missing file.
  f.memImport->clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnImportarClick(); }), QStringLiteral("Nada p/importar."));
  f.ediArquivoImp->setText(pasta.filePath(QStringLiteral("falta.xml")));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnLerArquivoClick(); }), QStringLiteral("Arquivo não encontrado."));
}

// The note header's entry: disabled while the central offers no export
// window; with it, the window gets the stored note and runs its export.
class ExportacaoGravada : public TExibeExportacaoNota {
 public:
  static inline QList<qint64> notas;
  void ExibeExportacao(qint64 nuNota, QWidget*) override { notas << nuNota; }
};

TEST_P(HubActionsImport, EntradaDoCabecalho) {
  Nota(91, 10, QStringLiteral("P"), {{"CODPARC", 5}});
  const QString texto = QStringLiteral("Exportação de Nota com suas dependências..");
  RegistroExibeExportacaoNota::Registra({});
  {
    auto sem = Cria('P');
    ASSERT_NE(sem->Entrada(texto), nullptr);
    EXPECT_FALSE(sem->Entrada(texto)->isEnabled());
  }
  ExportacaoGravada::notas.clear();
  RegistroExibeExportacaoNota::Registra([] { return new ExportacaoGravada; });
  struct Volta {
    ~Volta() { RegistroExibeExportacaoNota::Registra({}); }
  } volta;
  auto p = Cria('P');
  p->AbrirNota(91, QLatin1Char('P'));
  EXPECT_TRUE(p->Entrada(texto)->isEnabled());
  p->Entrada(texto)->trigger();
  EXPECT_EQ(ExportacaoGravada::notas, QList<qint64>{91});
  // The central's window: the note's number locked, its text already there.
  TfrmInsu001 f;
  f.ediNuNota->setText(QStringLiteral("91"));
  f.btnLerBancoClick();
  EXPECT_TRUE(f.memExport->toPlainText().contains(QStringLiteral("<CAMPO name=\"NUNOTA\" value=\"91\"/>")));
}

DV_DB_TEST_SUITE(HubActionsImport);

}  // namespace importaNota_test
