// Batch reports of a note's batch items (template, destination, count and
// message, the batch prompt with its raw-material fallback) and the
// batch-analysis lookup behind BuscaLaudo.
#include <QFile>

#include "base/forms/frmPrn.h"
#include "base/servicos/ImpressaoLaudoLote.h"
#include "base/servicos/IDmImpressora.h"
#include "base/servicos/IExtenso.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"
#include "print/funcoesImpressao.h"
#include "print/saidaHTML.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Modal.h"

namespace {

QString LaudosLeArquivo(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("#SEM ARQUIVO");
  return QString::fromLatin1(f.readAll());
}

// Destinations are upper-cased: the printer name "LAUDOS" writes to the
// test's file.
class LaudosImpressoras : public TdmImpressora {
 public:
  explicit LaudosImpressoras(QString caminho) : caminho_(std::move(caminho)) {}
  QString CaminhoImpressora(const QString& nome) const override {
    return nome == QLatin1String("LAUDOS") ? caminho_ : nome;
  }

 private:
  QString caminho_;
};

class LaudosFinanceDocsE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    // Numbers in words as "<n>" so the test sees which number was written.
    RegistraServicoExtenso({nullptr, [](const QString& n) { return QStringLiteral("<%1>").arg(n); }});
    Exec({"INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (1, '2026-01-01 00:00:00', 'V', 'VENDA')",
          "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (2, '2026-01-01 00:00:00', 'F', 'PRODUCAO')",
          "INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, EXIGELAUDOPRD) VALUES (10, 'AGRO SUL', 'AGRO SUL LTDA', 'S')",
          "INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, EXIGELAUDOPRD) VALUES (20, 'SEM LAUDO', 'SEM LAUDO SA', 'N')",
          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, TIPCONTEST, IMPLAUDOLOTE, PRAZOVAL) VALUES (500, 'ADUBO NPK', 'L', 'S', 6)",
          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, TIPCONTEST, IMPLAUDOLOTE, PRAZOVAL) VALUES (501, 'CALCARIO', 'L', 'S', 12)",
          "INSERT INTO TGFPRO (CODPROD, DESCRPROD, TIPCONTEST, IMPLAUDOLOTE, PRAZOVAL) VALUES (600, 'UREIA', 'L', 'S', 3)",
          "INSERT INTO TGACLC (CODCLC, NOMECLC) VALUES (7, 'UMIDADE')",
          "INSERT INTO TGACLC (CODCLC, NOMECLC) VALUES (8, 'PUREZA')",
          "INSERT INTO TGACLT (CODCLT, DESCRCLT) VALUES (1, 'PADRAO A')",
          "INSERT INTO TGACLI (CODCLT, CODCLC, MINIMO, MAXIMO) VALUES (1, 7, 10, 14)"});
    // Production 900 made batch L1 of 500, 903 batch B1 of 501; 902 made batch
    // MP1 of 600, the raw material 901 used for batch X9 of 500.
    Producao(900, 500, "L1", 1, "2026-03-10");
    Analise(1, 900, 1, 500, "2026-03-12 08:00:00", "2026-03-15 10:00:00", {{7, "12,5"}, {8, "98.0"}});
    Producao(903, 501, "B1", 1, "2026-03-11");
    Analise(3, 903, 1, 501, "2026-03-12 08:00:00", "2026-03-15 10:00:00", {{7, "3"}});
    Producao(901, 500, "X9", 1, "2026-04-01");
    Item(901, 2, 600, "MP1", "M", 8);
    Item(901, 3, 600, "MP0", "M", 2);
    Producao(902, 600, "MP1", 1, "2026-02-01");
    Analise(2, 902, 1, 600, "2026-02-02 08:00:00", "2026-02-05 10:00:00", {{7, "4"}});
    // The sale: two items of batch L1 and one of B1.
    Exec({"INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMNOTA, CODPARC, STATUSNOTA, DTNEG) "
          "VALUES (100, 1, 1, '2026-01-01 00:00:00', 'V', 55, 10, 'L', '2026-05-02')"});
    Item(100, 1, 501, "B1", "R", 1);
    Item(100, 2, 500, "L1", "R", 1);
    Item(100, 3, 500, "L1", "R", 2);
    modeloLaudo = Modelo(QStringLiteral("laudo.txt"),
                         {QStringLiteral("*** NORUX ***"),
                          QStringLiteral("LAUDO &nrolaudo NOTA &numnot CLI &codcli &nomcli"),
                          QStringLiteral("PROD &codpro &nomepro LOTE &ctrpro FAB &datfab ANA &datana VAL &przval"),
                          QStringLiteral("*** INICIO LAUDO ***"),
                          QStringLiteral("&caract &padrao &resultado &minimo &maximo"),
                          QStringLiteral("*** FIM LAUDO ***")});
    saida = pasta.filePath(QStringLiteral("laudo.out"));
    InstalaDmImpressora(std::make_unique<LaudosImpressoras>(saida));
    // Only what the reports show counts (the module's creation may warn
    // about its work folder).
    script.script.shown.clear();
  }
  void TearDown() override {
    InstalaDmImpressora(nullptr);
    RegistraServicoExtenso({});
    ImpressaoTest::TearDown();
  }
  void Exec(std::initializer_list<const char*> sqls) {
    for (const char* s : sqls) Db().ExecSQL(QString::fromUtf8(s));
  }
  void Item(int nuNota, int seq, int prod, const char* lote, const char* uso, double qtd) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CONTROLE, USOPROD, QTDNEG, "
                                "ATUALESTOQUE) VALUES (%1, %2, 1, %3, '%4', '%5', %6, 1)")
                     .arg(nuNota)
                     .arg(seq)
                     .arg(prod)
                     .arg(QLatin1String(lote), QLatin1String(uso))
                     .arg(qtd));
  }
  void Producao(int nuNota, int prod, const char* lote, int seq, const char* data) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMNOTA, CODPARC, "
                                "STATUSNOTA, DTNEG) VALUES (%1, 1, 2, '2026-01-01 00:00:00', 'F', %1, 10, 'L', '%2')")
                     .arg(nuNota)
                     .arg(QLatin1String(data)));
    Item(nuNota, seq, prod, lote, "R", 10);
  }
  void Analise(int nucll, int nuNota, int seq, int prod, const char* analise, const char* conclusao,
               std::initializer_list<std::pair<int, const char*>> resultados) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGACLL (NUCLL, NUNOTA, SEQUENCIA, CODPROD, CODCLT, DHANALISE, DHCONCTESTE, "
                                "IDAMOSTRA) VALUES (%1, %2, %3, %4, 1, '%5', '%6', 'AM%1')")
                     .arg(nucll)
                     .arg(nuNota)
                     .arg(seq)
                     .arg(prod)
                     .arg(QLatin1String(analise), QLatin1String(conclusao)));
    int s = 0;
    for (const auto& [clc, valor] : resultados)
      Db().ExecSQL(QStringLiteral("INSERT INTO TGACLR (NUCLL, SEQUENCIA, CODCLC, CODCLT, RESULTADO) "
                                  "VALUES (:N, :S, :C, 1, :R)"),
                   {{QStringLiteral("N"), {nucll, db::FieldType::Integer}},
                    {QStringLiteral("S"), {++s, db::FieldType::Integer}},
                    {QStringLiteral("C"), {clc, db::FieldType::Integer}},
                    {QStringLiteral("R"), {QString::fromLatin1(valor), db::FieldType::String}}});
  }
  // The messages shown through the dialog seam.
  QStringList Mostradas() {
    QStringList t;
    for (const auto& s : script.script.shown) t << s.text;
    return t;
  }
  QString Campo(const char* nome) {
    return imp->queResultComValor->FieldByName(QLatin1String(nome)).AsString();
  }
  QString modeloLaudo, saida;
  const QString impressora = QStringLiteral("LAUDOS");
};

// ---- batch reports ----------------------------------------------------------------------

// Two items of one batch print the production note's report twice; the
// report shows the first analysis row in the header and every row in the
// section; the template and destination are gone after the print.
TEST_P(LaudosFinanceDocsE2E, DoisItensDoMesmoLoteImprimemDoisLaudos) {
  Exec({"DELETE FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1"});
  imp->ModeloLaudo = modeloLaudo;
  imp->ImpressoraLaudo = impressora;
  EXPECT_EQ(imp->ImprimirLaudosNota(100, 0, QStringLiteral(" ")), 2);
  EXPECT_EQ(Mostradas(), QStringList{QStringLiteral("2 Laudo(s) Impresso(s) com sucesso!")});
  // The last report printed is the one of the item of sequence 3.
  const QString texto = LaudosLeArquivo(saida);
  EXPECT_EQ(texto,
            QStringLiteral("LAUDO       1 NOTA      55 CLI     10 ") + QStringLiteral("AGRO SUL").leftJustified(50) +
                QStringLiteral("\r\nPROD     500 ") + QStringLiteral("ADUBO NPK").leftJustified(36) +
                QStringLiteral(" LOTE L1          FAB 10/03/2026 ANA 12/03/2026 VAL    6\r\n") +
                QStringLiteral("UMIDADE").leftJustified(40) + QLatin1Char(' ') + QStringLiteral("PADRAO A").leftJustified(40) +
                QStringLiteral("      12,5      10,0      14,0\r\n") + QStringLiteral("PUREZA").leftJustified(40) +
                QLatin1Char(' ') + QStringLiteral("PADRAO A").leftJustified(40) +
                QStringLiteral("      98,0       0,0       0,0\r\n"))
      << qPrintable(texto);
  EXPECT_TRUE(imp->ModeloLaudo.isEmpty());
  EXPECT_TRUE(imp->ImpressoraLaudo.isEmpty());
  EXPECT_TRUE(imp->EmailAssunto.isEmpty());
  // Nothing names a template now: the next call prints nothing.
  script.script.shown.clear();
  EXPECT_EQ(imp->ImprimirLaudosNota(100, 0, QStringLiteral(" ")), 0);
  EXPECT_TRUE(Mostradas().isEmpty());
}

// One product and batch take that item's row for the texts of the report,
// not the note's first batch item (product 501 here).
TEST_P(LaudosFinanceDocsE2E, UmProdutoELoteUsamALinhaDoProduto) {
  imp->ModeloLaudo = modeloLaudo;
  imp->Destino = impressora;  // no batch-report destination: the document's
  EXPECT_EQ(imp->ImprimirLaudosNota(100, 500, QStringLiteral("L1")), 1);
  const QString texto = LaudosLeArquivo(saida);
  EXPECT_TRUE(texto.contains(QStringLiteral("PROD     500 ADUBO NPK"))) << qPrintable(texto);
  EXPECT_EQ(Mostradas(), QStringList{QStringLiteral("1 Laudo(s) Impresso(s) com sucesso!")});
}

// The item screen's batch report command reaches this module through the
// service the module registers at program start.
TEST_P(LaudosFinanceDocsE2E, ServicoRegistradoImprimeOLaudoDoProdutoELote) {
  ASSERT_EQ(&FuncoesImpressao(), imp.get());
  RegistraImpressaoModelos();
  InstalaDmImpressora(std::make_unique<LaudosImpressoras>(saida));
  ASSERT_TRUE(RegistroImpressaoLaudoLote::Registrado());
  imp->ModeloLaudo = modeloLaudo;
  imp->ImpressoraLaudo = impressora;
  const int impressos =
      RegistroImpressaoLaudoLote::Instancia().ImprimeLaudoProdutoLote(100, 501, QStringLiteral("B1"));
  RegistroImpressaoLaudoLote::Registra(nullptr);
  DefineFabricaSaidaHTML({});
  EXPECT_EQ(impressos, 1);
  EXPECT_TRUE(LaudosLeArquivo(saida).contains(QStringLiteral("PROD     501 CALCARIO"))) << qPrintable(LaudosLeArquivo(saida));
  EXPECT_EQ(Mostradas(), QStringList{QStringLiteral("1 Laudo(s) Impresso(s) com sucesso!")});
}

// A partner that does not want reports gets none and no message; the
// MODLAUDOPROLOT model serves when the template names none.
TEST_P(LaudosFinanceDocsE2E, ParceiroSemExigenciaEModeloDoParametro) {
  Exec({"INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (4, 'x')",
        "INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('MODLAUDOPROLOT', 0, 'I', 4)"});
  Db().ExecSQL(QStringLiteral("UPDATE TGFMON SET CAMINHO = :C WHERE CODMODNF = 4"),
               {{QStringLiteral("C"), {modeloLaudo, db::FieldType::String}}});
  Exec({"UPDATE TGFCAB SET CODPARC = 20 WHERE NUNOTA = 100"});
  imp->Destino = impressora;
  EXPECT_EQ(imp->ImprimirLaudosNota(100, 0, QStringLiteral(" ")), 0);
  EXPECT_TRUE(Mostradas().isEmpty());
  EXPECT_FALSE(QFile::exists(saida));

  Exec({"UPDATE TGFCAB SET CODPARC = 10 WHERE NUNOTA = 100"});
  EXPECT_EQ(imp->ImprimirLaudosNota(100, 501, QStringLiteral("B1")), 1);
  EXPECT_TRUE(LaudosLeArquivo(saida).contains(QStringLiteral("CALCARIO")));
}

TEST_P(LaudosFinanceDocsE2E, MensagensDeModeloEImpressora) {
  // A MODLAUDOPROLOT model without a path.
  Exec({"INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (4, '  ')",
        "INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('MODLAUDOPROLOT', 0, 'I', 4)"});
  imp->Destino = impressora;
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirLaudosNota(100, 0, QStringLiteral(" ")); }),
            QStringLiteral("Modelo informado no parâmetro MODLAUDOPROLOT está vazio."));

  // No destination anywhere and the printer dialog cancelled.
  imp->ModeloLaudo = modeloLaudo;
  imp->Destino.clear();
  bool dialogo = false;
  auto fecha = dvtest::QuandoModal<TfrmPrn>([&](TfrmPrn& d) {
    dialogo = true;
    d.reject();
  });
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->ImprimirLaudosNota(100, 0, QStringLiteral(" ")); }),
            QStringLiteral("Impressora não informada para Laudo."));
  EXPECT_TRUE(dialogo);
  EXPECT_TRUE(imp->ModeloLaudo.isEmpty()) << "cleared after a failure too";
}

// A blank batch asks the batches when items may go without one: a batch
// without a report of its own prints the report of the raw-material batch
// used most in its production, under the typed batch; an unknown batch is
// refused and asked again.
TEST_P(LaudosFinanceDocsE2E, LotePerguntadoComMateriaPrima) {
  dm->ChavesDV.LaudoSemLote = true;
  Exec({"UPDATE TGFITE SET CONTROLE = ' ' WHERE NUNOTA = 100 AND SEQUENCIA = 2",
        "DELETE FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA IN (1, 3)"});
  imp->ModeloLaudo = modeloLaudo;
  imp->ImpressoraLaudo = impressora;
  script.script.PushText(QStringLiteral("NADA"));
  script.script.PushText(QStringLiteral("X9"));
  script.script.Push(0);  // cancel
  EXPECT_EQ(imp->ImprimirLaudosNota(100, 0, QStringLiteral(" ")), 1);
  EXPECT_EQ(Mostradas(), (QStringList{QStringLiteral("Informe o Lote do Produto 500 do cliente 10: "),
                                      QStringLiteral("Não existe Laudo para este Lote deste Produto"),
                                      QStringLiteral("Informe o Lote do Produto 500 do cliente 10: "),
                                      QStringLiteral("Informe o Lote do Produto 500 do cliente 10: "),
                                      QStringLiteral("1 Laudo(s) Impresso(s) com sucesso!")}));
  const QString texto = LaudosLeArquivo(saida);
  EXPECT_TRUE(texto.startsWith(QStringLiteral("LAUDO       2 "))) << qPrintable(texto);
  EXPECT_TRUE(texto.contains(QStringLiteral(" LOTE X9          FAB 01/02/2026"))) << qPrintable(texto);

  // Without the option a blank batch prints nothing and asks nothing.
  dm->ChavesDV.LaudoSemLote = false;
  script.script.shown.clear();
  imp->ModeloLaudo = modeloLaudo;
  imp->ImpressoraLaudo = impressora;
  EXPECT_EQ(imp->ImprimirLaudosNota(100, 0, QStringLiteral(" ")), 0);
  EXPECT_TRUE(Mostradas().isEmpty());
}

// ---- batch-analysis lookup ------------------------------------------------------------------

TEST_P(LaudosFinanceDocsE2E, ValidadeAoFimDoMesDoPrazo) {
  struct Caso {
    const char* conclusao;
    int prazo;
    const char* validade;
    const char* mes;
  } casos[] = {{"2026-03-15 10:00:00", 6, "30/09/2026", "SETEMBRO"},
               {"2024-01-31 10:00:00", 1, "29/02/2024", "FEVEREIRO"},
               {"2026-12-10 10:00:00", 0, "31/12/2026", "DEZEMBRO"},
               {"2026-11-20 23:59:00", 3, "28/02/2027", "FEVEREIRO"}};
  for (const Caso& c : casos) {
    Db().ExecSQL(QStringLiteral("UPDATE TGACLL SET DHCONCTESTE = '%1' WHERE NUCLL = 1").arg(QLatin1String(c.conclusao)));
    Db().ExecSQL(QStringLiteral("UPDATE TGFPRO SET PRAZOVAL = %1 WHERE CODPROD = 500").arg(c.prazo));
    imp->ResultadoAnaliseLote(500, 7, QStringLiteral("L1"));
    EXPECT_EQ(Campo("DTVALIDADE").left(10), QLatin1String(c.validade)) << c.conclusao;
    EXPECT_EQ(Campo("MESVAL"), QLatin1String(c.mes)) << c.conclusao;
  }
  EXPECT_EQ(Campo("DIAVAL"), QStringLiteral("<28>"));
  EXPECT_EQ(Campo("ANOVAL"), QStringLiteral("<2027>"));
  EXPECT_EQ(Campo("MESANALISE"), QStringLiteral("MARCO"));
  EXPECT_EQ(Campo("DIAANALISE"), QStringLiteral("<12>"));
  EXPECT_EQ(Campo("IDAMOSTRA"), QStringLiteral("AM1"));
  EXPECT_EQ(imp->queResultComValor->RecordCount(), 1);
}

// The newest analysis with a non-zero result of the characteristic, in the
// latest production of the batch; anything else leaves the row empty.
TEST_P(LaudosFinanceDocsE2E, ResultadoDaAnaliseMaisRecenteNaoNula) {
  Analise(5, 900, 1, 500, "2026-03-20 08:00:00", "2026-03-21 10:00:00", {{7, "-7,6"}, {8, "0"}});
  imp->ResultadoAnaliseLote(500, 7, QStringLiteral("L1"));
  EXPECT_EQ(Campo("NUCLL"), QStringLiteral("5"));
  EXPECT_DOUBLE_EQ(imp->queResultComValor->FieldByName(QStringLiteral("RESULTADO")).AsFloat(), -7.6);
  EXPECT_EQ(Campo("EXTENSO"), QStringLiteral("<8>"));
  imp->ResultadoAnaliseLote(500, 8, QStringLiteral("L1"));
  EXPECT_EQ(Campo("NUCLL"), QStringLiteral("1")) << "a zero result of a newer record does not count";
  EXPECT_DOUBLE_EQ(imp->queResultComValor->FieldByName(QStringLiteral("RESULTADO")).AsFloat(), 98.0);

  for (const auto& [prod, clc, lote] : {std::tuple{500, 9, "L1"}, std::tuple{500, 7, "ZZ"}}) {
    imp->ResultadoAnaliseLote(prod, clc, QLatin1String(lote));
    EXPECT_EQ(imp->queResultComValor->RecordCount(), 1);
    EXPECT_TRUE(imp->queResultComValor->FieldByName(QStringLiteral("NUCLL")).IsNull()) << clc << lote;
  }
}

TEST_P(LaudosFinanceDocsE2E, FuncaoBuscaLaudo) {
  ASSERT_EQ(&FuncoesImpressao(), imp.get());
  RegistraFuncoesImpressao();
  const expr::Resultado r = imp->Avaliador.Avalia(QStringLiteral("BuscaLaudo(500, 'L1', 7)"));
  ASSERT_EQ(r.tipo, expr::TipoResultado::Decimal);
  EXPECT_DOUBLE_EQ(r.decimal, 12.5);
  // The lookup's row is reachable from expressions by name.
  EXPECT_EQ(imp->Avaliador.Avalia(QStringLiteral("queResultComValor.IDAMOSTRA")).ComoTexto(), QStringLiteral("AM1"));
  EXPECT_DOUBLE_EQ(imp->Avaliador.Avalia(QStringLiteral("BuscaLaudo(500, 'ZZ', 7)")).ComoNumero(), 0.0);
  for (const char* e : {"BuscaLaudo('500', 'L1', 7)", "BuscaLaudo(500, 7, 7)", "BuscaLaudo(500, 'L1')"})
    EXPECT_EQ(imp->Avaliador.Avalia(QLatin1String(e)).tipo, expr::TipoResultado::Erro) << e;
}

}  // namespace

DV_DB_TEST_SUITE(LaudosFinanceDocsE2E);
