// The printed analysis report: the built-in layout over a fixture report
// against a dump worked out by hand (tests/fixtures/laudo/laudo_padrao.txt),
// the user's template chosen in the settings, the two variables and the
// function "PDES" with what it refuses.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/dmCamposAdicionais.h"
#include "logistics/storage/forms/frmLaudoAnalise.h"
#include "logistics/storage/forms/impressaoLaudo.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/report/Saidas.h"
#include "tests/logistics/LaudoTest.h"
#include "tests/support/Fixtures.h"

namespace laudoImpressao_test {

// Prints one fixed report through the analysis window and checks the text dump, the datasets
// behind it and the expressions a template may use. SetUp writes report 77 straight into the
// tables, Janela opens the window on its note, and the print object reached through Impressao does
// the rest. Settings, extra columns and table changes that the window reads on opening must
// therefore be in place before Janela is called. The expected figures all derive from the weights
// and discounts stored in SetUp, so a change there shifts several tests at once.
class StorageLaudoImpressao : public LaudoTest {
 protected:
  void SetUp() override {
    LaudoTest::SetUp();
    Parceiro(6, {{"NOMEPARC", "JOSE MOTORISTA"}});
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 7}, {"PLACA", "ABC1234"}});
    Insere(QStringLiteral("TGASAF"), {{"CODSAF", 1}, {"DESCRICAO", "SAFRA 2026"}});
    Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 9}, {"CODSAF", 1}});
    // Links note 100 to the plate, the driver and the contract; the harvest is reached through the
    // contract, whose CODSAF is 1.
    Exec(QStringLiteral("UPDATE TGFCAB SET CODVEICULO = 7, CODMOTORISTA = 6, NUMCONTRATO = 9 WHERE NUNOTA = 100"));
    // Makes characteristic 2 the impurity, which is what separates the clean net from the plain
    // net in PesoSImpureza.
    ParamInteiro(QStringLiteral("CODIMPUREZA"), 2);
    // Report 77 of the soy: 30,000 gross, 10,000 tare.
    Insere(QStringLiteral("TGACLL"), {{"NUCLL", 77}, {"NUNOTA", 100}, {"SEQUENCIA", 1}, {"CODPROD", 7},
                                      {"DHANALISE", QDateTime(QDate(2026, 12, 10), QTime(8, 30))}, {"CODCLT", 2},
                                      {"PESOBRUTO", 30000}, {"TARA", 10000}, {"STATUS", "L"}, {"APROVADO", "S"}});
    // Arguments are the characteristic, its result, the discount in percent and the standard. The
    // discounts add up to 2 + 1 + 0 + 0 + 0 = 3.
    Resultado(1, "16", 2, 2);
    Resultado(2, "3", 1, 2);
    Resultado(3, nullptr, 0, 0);  // no standard: not printed
    Resultado(4, "0", 0, 1);
    Resultado(5, "1", 0, 2);      // no limit row in its standard: not printed
  }
  // Writes the row directly, so DESCONTAR and CODCLT are taken as given and not worked out from
  // the value. With a null valor the RESULTADO column is left out of the insert, which is how a
  // result not yet typed is represented.
  void Resultado(int codClc, const char* valor, double descontar, int codClt) {
    QVariantMap c{{"NUCLL", 77}, {"SEQUENCIA", codClc}, {"CODCLC", codClc}, {"DESCONTAR", descontar}, {"CODCLT", codClt}};
    if (valor) c.insert(QStringLiteral("RESULTADO"), QString::fromLatin1(valor));
    Insere(QStringLiteral("TGACLR"), c);
  }
  // Loads note 100 the way a user does, by filling the field and applying. The window has no
  // parent, so the returned pointer is its sole owner.
  std::unique_ptr<TfrmLaudoAnalise> Janela() {
    auto f = std::make_unique<TfrmLaudoAnalise>(nullptr, false);
    f->edtNota->setText(QStringLiteral("100"));
    f->btnAplicarClick();
    return f;
  }
  // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value; a
  // missing file is reported here and then compares as empty text. The file is opened without text
  // translation, so its line ends count in the comparison.
  static QString Esperado(const char* arquivo) {
    QFile f(dvtest::PastaFixtures() + QStringLiteral("/laudo/") + QLatin1String(arquivo));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo;
    return QString::fromUtf8(f.readAll());
  }
};

TEST_P(StorageLaudoImpressao, LayoutPadraoContraODespejo) {
  auto f = Janela();
  // An empty Modelo selects the built-in layout; with a template set, the dump below would come
  // from another layout.
  ASSERT_TRUE(f->Impressao->Modelo.isEmpty());
  rel::SaidaDespejo despejo;
  EXPECT_EQ(f->Impressao->Imprime(despejo), 1);
  EXPECT_EQ(despejo.resultado, Esperado("laudo_padrao.txt"));
  // The datasets of the report's templates.
  EXPECT_DOUBLE_EQ(f->Impressao->queNroLaudo->Fields(0).AsFloat(), 77);
  EXPECT_DOUBLE_EQ(f->Impressao->queDescontar->Fields(0).AsFloat(), 3);
  // Results 16, 3 and 1 stay; characteristic 3 has no result and characteristic 4 has 0.
  EXPECT_EQ(f->Impressao->queResultComValor->RecordCount(), 3);  // the non-zero results
  EXPECT_EQ(f->Impressao->queProdutos->FieldByName(QStringLiteral("CODGRUPOPROD")).AsString(), QStringLiteral("10.20.003"));
  EXPECT_EQ(f->Impressao->queProdutos->FieldByName(QStringLiteral("CODGRAU1")).AsString(), QStringLiteral("10"));
  QStringList nomes;
  // The names are joined in the order Conjuntos returns them, so reordering the datasets fails
  // this check as much as dropping one.
  for (db::DataSet* d : f->Impressao->Conjuntos()) nomes << d->objectName();
  EXPECT_EQ(nomes.join(QLatin1Char(',')),
            QStringLiteral("dsetSingle,queProdutos,queTGACLR,queImpCab,queResultComValor,queNroLaudo,queDescontar,"
                           "queUmidade,queTGAPCA,queTGFCAB,queTGACLI,queTGFEST,queTGACLRRel"));
}

// The two variables: the net without impurity (the net itself without an
// impurity discount) and the weight of each result over the clean net.
TEST_P(StorageLaudoImpressao, VariaveisDePeso) {
  auto f = Janela();
  // Opens the datasets without printing, so the test can move through queTGACLRRel itself; PesoKG
  // is worked out for whichever row is current there.
  f->Impressao->PreparaImpressao();
  // Net is 30,000 - 10,000 = 20,000, and the impurity discount of 1 % takes off 200.
  EXPECT_DOUBLE_EQ(f->Impressao->PesoSImpureza(), 19800);
  // UMIDADE 2 % over 20,000 - 200: 396; the impurity row itself 1 % of 20,000.
  f->Impressao->queTGACLRRel->First();
  EXPECT_DOUBLE_EQ(f->Impressao->PesoKG(), 396);
  f->Impressao->queTGACLRRel->Next();
  EXPECT_DOUBLE_EQ(f->Impressao->PesoKG(), 200);
  Exec(QStringLiteral("UPDATE TGACLR SET DESCONTAR = 0 WHERE NUCLL = 77 AND CODCLC = 2"));
  // The new discount shows without preparing the print again.
  EXPECT_DOUBLE_EQ(f->Impressao->PesoSImpureza(), 20000);
}

// "PDES" reads one value of a checked table and column under a condition
// of bound values; anything else is refused.
TEST_P(StorageLaudoImpressao, FuncaoPDES) {
  auto f = Janela();
  const QString erro = QStringLiteral("ERRO: Erro na quantidade ou no tipo dos argumentos.");
  // The first three cases are accepted and the other eight refused. An empty esperado is not a
  // refusal: no vehicle 8 is found, so the answer is empty text. The refused ones cover OR, a
  // subquery, a second statement, unknown names, a table alias and a list of columns.
  const struct {
    const char* coluna;
    const char* tabela;
    const char* condicao;
    const char* esperado;  // nullptr: refused
  } casos[] = {
      {"NOMEPARC", "TGFPAR", "CODPARC = 6", "JOSE MOTORISTA"},
      {"nomeparc", "tgfpar", "codparc = 5 and NOMEPARC = 'PARCEIRO 5'", "PARCEIRO 5"},
      {"PLACA", "TGFVEI", "CODVEICULO = 8", ""},
      {"NOMEPARC", "TGFPAR", "NOMEPARC = 'A' OR '1' = '1'", nullptr},
      {"NOMEPARC", "TGFPAR", "CODPARC = (SELECT MAX(CODPARC) FROM TGFPAR)", nullptr},
      {"NOMEPARC", "TGFPAR", "CODPARC = 6; DELETE FROM TGFPAR", nullptr},
      {"NOMEPARC", "TGFPAR", "NAOEXISTE = 6", nullptr},
      {"NAOEXISTE", "TGFPAR", "CODPARC = 6", nullptr},
      {"NOMEPARC", "TGFPAR P", "CODPARC = 6", nullptr},
      {"NOMEPARC", "NAOEXISTE", "CODPARC = 6", nullptr},
      {"NOMEPARC, SENHA", "TGFPAR", "CODPARC = 6", nullptr},
  };
  for (const auto& c : casos) {
    const expr::Resultado r = f->Impressao->PDES({expr::Resultado::DeTexto(QString::fromLatin1(c.coluna)),
                                                  expr::Resultado::DeTexto(QString::fromLatin1(c.tabela)),
                                                  expr::Resultado::DeTexto(QString::fromLatin1(c.condicao))});
    // Tests the pointer and not the text, so "" takes the accepted branch. A refusal comes back as
    // an error value, not as an exception, and carries the same message whatever the reason.
    if (c.esperado) {
      EXPECT_EQ(r.tipo, expr::TipoResultado::Texto) << c.condicao;
      EXPECT_EQ(r.texto, QString::fromLatin1(c.esperado)) << c.condicao;
    } else {
      EXPECT_EQ(r.tipo, expr::TipoResultado::Erro) << c.condicao;
      EXPECT_EQ(r.erro, erro) << c.condicao;
    }
  }
  // Two arguments where three are needed give the same error as a bad argument.
  EXPECT_EQ(f->Impressao->PDES({expr::Resultado::DeTexto(QStringLiteral("NOMEPARC")),
                                expr::Resultado::DeTexto(QStringLiteral("TGFPAR"))})
                .erro,
            erro);
  // Through the evaluator, as a template calls it.
  expr::Avaliador a;
  // The evaluator is handed neither the window nor its print object, so PDES has to be found by
  // name alone.
  EXPECT_EQ(a.Avalia(QStringLiteral("PDES('NOMEPARC', 'TGFPAR', 'CODPARC = 6')")).texto, QStringLiteral("JOSE MOTORISTA"));
}

// The user's template (a layout file named in the settings) is printed in
// place of the built-in layout; a file of another report program is refused.
TEST_P(StorageLaudoImpressao, ModeloDoUsuario) {
  // Declared before the windows, so the folder and its files are removed only after they are
  // destroyed.
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("laudo.prt"));
  {
    rel::Relatorio r;
    rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Linha"));
    rel::Controle& c = b.Adiciona(rel::TipoControle::Expressao, QStringLiteral("edtLinha"));
    // Mixes fields of two datasets with a PDES call; for characteristic 1 it yields "UMIDADE
    // ABC1234 JOSE MOTORISTA".
    c.expressao = QStringLiteral("queTGACLRRel.NOMECLC + ' ' + queImpCab.PLACA + ' ' + "
                                 "PDES('NOMEPARC', 'TGFPAR', 'CODPARC = 6')");
    c.largura = 400;
    rel::Controle& kg = b.Adiciona(rel::TipoControle::Expressao, QStringLiteral("edtKG"));
    kg.expressao = QStringLiteral("PesoKG");
    kg.esquerda = 450;
    // The file is closed and flushed when the block ends, so the layout is complete on disk before
    // the print reads it.
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rel::EscreveLayout(r).toUtf8());
  }
  // Must come before Janela, since the window takes its template from this user setting when it
  // opens.
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("ArmuLaudo"), {QStringLiteral("TemplatePRT=") + arquivo});
  auto f = Janela();
  EXPECT_EQ(f->Impressao->Modelo, arquivo);
  rel::SaidaDespejo despejo;
  f->Impressao->Imprime(despejo);
  EXPECT_TRUE(despejo.resultado.contains(QStringLiteral(";UMIDADE ABC1234 JOSE MOTORISTA\n"))) << despejo.resultado.toStdString();
  // The leading ";" and the line end pin the whole value, so 1396 or 396.5 would not match.
  EXPECT_TRUE(despejo.resultado.contains(QStringLiteral(";396\n"))) << despejo.resultado.toStdString();
  EXPECT_FALSE(despejo.resultado.contains(QString::fromUtf8("Laudo de Análise")));
  // The choice is kept when the window closes.
  f->Impressao->Modelo = pasta.filePath(QStringLiteral("outro.prt"));
  // Called directly to run the saving done on closing, while f itself stays alive. The template
  // named need not exist at this point; it is created just below.
  f->FormDestroy();
  QStringList lista;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("ArmuLaudo"), lista);
  EXPECT_EQ(lista, QStringList{QStringLiteral("TemplatePRT=") + pasta.filePath(QStringLiteral("outro.prt"))});
  {
    QFile velho(pasta.filePath(QStringLiteral("outro.prt")));
    ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    velho.write(QByteArray("PRT\x01\x02\x03 binary layout", 24));
  }
  // This window picks up outro.prt from the setting saved by the first one. Opening it raises
  // nothing; the refusal comes when printing.
  auto g = Janela();
  rel::SaidaDespejo nada;
  EXPECT_THROW(g->Impressao->Imprime(nada), Exception);
}

// The user-defined extra columns of the results and of the product reach
// the window's products and the print's datasets.
TEST_P(StorageLaudoImpressao, ColunasAdicionaisNosConjuntos) {
  // The extra columns are kept between uses, so they are dropped here and again by the destructor
  // of libera. The destructor also runs when an ASSERT leaves the test early, and a later test
  // then does not see AD_METODO or AD_SAFRA.
  LiberaCamposAdicionais();  // the columns read belong to this database
  struct Libera {
    ~Libera() { LiberaCamposAdicionais(); }
  } libera;
  Exec(QStringLiteral("ALTER TABLE TGACLR ADD COLUMN AD_METODO VARCHAR(20)"));
  Exec(QStringLiteral("ALTER TABLE TGFPRO ADD COLUMN AD_SAFRA INTEGER"));
  // Each extra column needs the real column plus its description: NUTABSIS 901 and 902 tie the
  // TSICOL rows below to their tables.
  Exec(QStringLiteral("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (901, 'TGACLR', 'Resultados')"));
  Exec(QStringLiteral("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (902, 'TGFPRO', 'Produtos')"));
  for (const char* c : {"(901, 'AD_METODO', 'Metodo', 20, 'T', NULL, 'N', '', '', 1)",
                        "(902, 'AD_SAFRA', 'Safra', 0, 'G', NULL, 'N', '', '', 1)"})
    Exec(QStringLiteral("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ALINHAMENTO, OBRIGATORIO, "
                        "MASCARA, GRUPO, ORDEM) VALUES ") +
         QLatin1String(c));
  // The tables were altered by plain SQL, so the catalogue is told to forget what it had read of
  // them.
  dm->dba.Catalog().Invalidate();
  // Only characteristic 1 gets a value; characteristic 2 stays null for the last check of the
  // test.
  Exec(QStringLiteral("UPDATE TGACLR SET AD_METODO = 'ESTUFA' WHERE CODCLC = 1"));
  Exec(QStringLiteral("UPDATE TGFPRO SET AD_SAFRA = 2026 WHERE CODPROD = 7"));
  auto f = Janela();
  // The dataset name is a table prefix plus the column: PRO + AD_SAFRA here, CLR + AD_METODO in
  // the results.
  EXPECT_EQ(f->queProdutos->FieldByName(QStringLiteral("PROAD_SAFRA")).AsInteger(), 2026);
  rel::SaidaDespejo despejo;
  EXPECT_EQ(f->Impressao->Imprime(despejo), 1);
  EXPECT_EQ(f->Impressao->queProdutos->FieldByName(QStringLiteral("PROAD_SAFRA")).AsInteger(), 2026);
  // ASSERT, because the next check reads the current row and would look at the wrong one if the
  // search failed. Characteristics 1 and 2 are both present, having non-zero results.
  ASSERT_TRUE(f->Impressao->queResultComValor->Locate(QStringLiteral("CODCLC"), {1}));
  EXPECT_EQ(f->Impressao->queResultComValor->FieldByName(QStringLiteral("CLRAD_METODO")).AsString(), QStringLiteral("ESTUFA"));
  ASSERT_TRUE(f->Impressao->queResultComValor->Locate(QStringLiteral("CODCLC"), {2}));
  EXPECT_TRUE(f->Impressao->queResultComValor->FieldByName(QStringLiteral("CLRAD_METODO")).IsNull());
}

DV_DB_TEST_SUITE(StorageLaudoImpressao);

}  // namespace laudoImpressao_test
