/*
 * Takes report definitions stored in a test database through the engine and checks what comes out:
 * SQL, layout, printed pages, spreadsheet files and log rows. The fixtures store a field
 * dictionary, products and definitions; a test opens a definition row, runs it with Executa and
 * catches the finished report in the static preview and printer hooks, where it is printed as text
 * and filtered by band. These hooks and the scripted variables dialog are shared state, so they
 * are saved before a test and put back after it. Dialog answers must be queued before the call
 * that asks for them.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

#include "base/frmFiltros.h"
#include "base/report/designer.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/qrPrev.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IExtenso.h"
#include "platform/db/Query.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace relimp_test {

using Params = QList<QPair<QString, db::BoundValue>>;

// The variables dialog answering from a script.
class FRVarRoteiro : public TfrmFRVar {
 public:
  // Static because the engine creates the dialog itself through NovoDialogoVariaveis, so a test
  // never holds the object. SetUp resets all three to keep one test's answers from reaching the
  // next.
  static QStringList respostas;
  static int resultado;
  static int perguntas;

 protected:
  // Fills the inputs by position and stops at the shorter of the two lists, so inputs without an
  // answer keep what they had. The returned value decides whether the report goes on or is
  // cancelled.
  int Pergunta() override {
    ++perguntas;
    for (int i = 0; i < Entradas.size() && i < respostas.size(); ++i) Entradas[i]->setText(respostas[i]);
    return resultado;
  }
};
QStringList FRVarRoteiro::respostas;
int FRVarRoteiro::resultado = ui::mrOk;
int FRVarRoteiro::perguntas = 0;

// A product family: a dictionary over TGFPRO and TGFGRU, eleven products in
// two groups and three brands, and definitions that use them.
class Engine : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Saved before anything is replaced, so that TearDown puts back what was there before this
    // test.
    antesPreview = TdmRelatImpressao::ExibePreview;
    antesImpressora = TdmRelatImpressao::Impressora;
    antesDialogo = TdmRelatImpressao::NovoDialogoVariaveis;
    TdmRelatImpressao::NovoDialogoVariaveis = [] { return std::make_unique<FRVarRoteiro>(); };
    FRVarRoteiro::respostas.clear();
    FRVarRoteiro::resultado = ui::mrOk;
    FRVarRoteiro::perguntas = 0;
    // The mask splits the seven digits as 1, 2 and 4: 1010000 reads 1.01.0000 and 2000000 reads
    // 2.00.0000. With empty levels cut they print as 1.01 and 2.
    dm->HierGrupoProd.Mascara = QStringLiteral("9.99.9999");
    dm->HierGrupoProd.Largura = 7;
    int cod = 0;
    // label | kind | size | total | mask | expression | tables | join
    for (const char* l : {
             "Grupo|I|9|N|&GrupoProduto|PRO.CODGRUPOPROD|TGFPRO PRO|",
             "Marca|S|10|N||PRO.MARCA|TGFPRO PRO|",
             "Produto|S|20|N||PRO.DESCRPROD|TGFPRO PRO|",
             "Cód. Prod.|I|6|N||PRO.CODPROD|TGFPRO PRO|",
             "Valor|F|8|S|#,##0.00|PRO.CODPROD * 1.5|TGFPRO PRO|",
             "Descr. Grupo|S|20|N||GRU.DESCRGRUPOPROD|TGFPRO PRO, TGFGRU GRU|GRU.CODGRUPOPROD = PRO.CODGRUPOPROD",
             "Nome Grupo|S|20|N||UPPER(GRU.DESCRGRUPOPROD)|TGFPRO PRO,TGFGRU GRU (nolock)|GRU.CODGRUPOPROD = PRO.CODGRUPOPROD",
             "Total|F|10|S||SUM(PRO.CODPROD)|TGFPRO PRO|",
             "Qtd. Grupo|I|6|N||(SELECT COUNT(*) FROM TGFGRU G2)|TGFPRO PRO|",
             "Ativo|S|1|N||PRO.ATIVO|TGFPRO PRO|",
             "Oculto|S|5|N|@%s|PRO.MARCA|TGFPRO PRO|",
             "Largo|S|200|N||PRO.DESCRPROD|TGFPRO PRO|"}) {
      // split keeps empty parts, so a line ending in "|" still has its eighth part, an empty join,
      // and c[7] exists for each entry.
      const QStringList c = QString::fromUtf8(l).split(QLatin1Char('|'));
      Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                          "TAMANHO, ALINHAMENTO, TOTALIZA, MASCARA, EXPRESSAO, TABELAS, LIGACAO) "
                          "VALUES (:U, 'FAMENG', :U, 1, 'N', :D, :T, :TAM, 0, :TOT, :M, :E, :TB, :L)"),
           {{QStringLiteral("U"), {++cod}}, {QStringLiteral("D"), {c[0]}}, {QStringLiteral("T"), {c[1]}},
            {QStringLiteral("TAM"), {c[2].toInt()}}, {QStringLiteral("TOT"), {c[3]}}, {QStringLiteral("M"), {c[4]}},
            {QStringLiteral("E"), {c[5]}}, {QStringLiteral("TB"), {c[6]}}, {QStringLiteral("L"), {c[7]}}});
    }
    Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1010000, 'BEBIDAS')"));
    Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (2000000, 'LIMPEZA')"));
    // code | group | brand
    for (const char* p : {"1|1010000|ALFA", "2|1010000|ALFA", "3|1010000|BETA", "4|1010000|BETA", "5|1010000|BETA",
                          "6|2000000|ALFA", "7|2000000|ALFA", "8|2000000|ALFA", "9|2000000|GAMA", "10|2000000|GAMA",
                          "11|2000000|GAMA"}) {
      // The codes double as test values: Valor is the code times 1.5 and odd codes are active.
      // ALFA appears in both groups, so breaking by group and then brand gives four brand blocks
      // although there are three brands.
      const QStringList c = QString::fromUtf8(p).split(QLatin1Char('|'));
      Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, MARCA, CODGRUPOPROD, ATIVO) VALUES (:C, :D, :M, :G, :A)"),
           {{QStringLiteral("C"), {c[0].toInt()}}, {QStringLiteral("D"), {QStringLiteral("PROD ") + c[0]}},
            {QStringLiteral("M"), {c[2]}}, {QStringLiteral("G"), {c[1].toInt()}},
            {QStringLiteral("A"), {c[0].toInt() % 2 ? QStringLiteral("S") : QStringLiteral("N")}}});
    }
    // Two break levels (group, brand) with details, totals and counts.
    Definicao(7001, QStringLiteral("Produtos por grupo"), QStringLiteral("12DTC"),
              QStringLiteral("Grupo\r\nMarca\r\nProduto\r\nValor"), QStringLiteral("Grupo\r\nMarca\r\nProduto"),
              QString());
  }
  // The hooks set by tests refer to their local variables, so they must not stay in place once the
  // test body has ended.
  void TearDown() override {
    TdmRelatImpressao::ExibePreview = antesPreview;
    TdmRelatImpressao::Impressora = antesImpressora;
    TdmRelatImpressao::NovoDialogoVariaveis = antesDialogo;
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql, const Params& p = {}) { dm->dba.ExecSQL(sql, p); }
  // escolhidos and ordem hold one field label per line, separated by \r\n, and the labels must
  // match DESCRICAO in the dictionary. Type and company are fixed, which is what lets Def find the
  // row by code alone.
  void Definicao(int codRel, const QString& nome, const QString& resumo, const QString& escolhidos,
                 const QString& ordem, const QString& filtros, const QString& paramsGen = QString()) {
    Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, ORIENTACAO, TAMFONTE, PERSONALIZADO, "
                        "ESCOLHIDOS, ORDEM, FILTROS, PARAMSGEN) VALUES ('FAMENG', 1, :C, :N, :R, 'Retrato', 8, 'N', :E, "
                        ":O, :F, :P)"),
         {{QStringLiteral("C"), {codRel}}, {QStringLiteral("N"), {nome}}, {QStringLiteral("R"), {resumo}},
          {QStringLiteral("E"), {escolhidos}}, {QStringLiteral("O"), {ordem}}, {QStringLiteral("F"), {filtros}},
          {QStringLiteral("P"), {paramsGen}}});
  }
  // The definition row, as the launcher holds it.
  std::unique_ptr<db::Query> Def(int codRel) {
    // Handed over open on its row, as the engine expects. The tests call it again after changing
    // TSIIMP, so that the engine works from the new values.
    auto q = std::make_unique<db::Query>(nullptr, &dm->dba);
    q->SQL << QStringLiteral("SELECT * FROM TSIIMP WHERE CODREL = :C AND CODEMP = 1");
    q->ParamByName(QStringLiteral("C")).SetAsInteger(codRel);
    q->Open();
    return q;
  }
  // First column of the first row as text. No row also gives an empty string, so a check that
  // needs to tell the two apart should count rows.
  QString Escalar(const QString& sql, const Params& p = {}) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << sql;
    for (const auto& par : p) q.ParamByName(par.first).SetValue(par.second.value);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
  }
  // Dump lines of one band (page;band;x;y;text).
  static QStringList Linhas(const QString& dump, const QString& banda) {
    // The band is the second of the five parts. Lines stay in print order, so the callers may
    // index them, and the text is everything from the fifth part on, even if it contains a
    // semicolon.
    QStringList r;
    for (const QString& l : dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (l.section(QLatin1Char(';'), 1, 1) == banda) r << l;
    return r;
  }

  std::function<void(rel::Relatorio&)> antesPreview, antesImpressora;
  std::function<std::unique_ptr<TfrmFRVar>()> antesDialogo;
};

// Hands every page to two outputs.
class Ambas : public rel::Saida {
 public:
  // Lets one run of the engine's pages feed both a PDF and a text dump, so the page count and the
  // text belong to the same print. It keeps references, so both outputs must outlive it.
  Ambas(rel::Saida& a, rel::Saida& b) : a_(a), b_(b) {}
  void Inicia(const rel::Relatorio& r) override { a_.Inicia(r); b_.Inicia(r); }
  void Pagina(const rel::Pagina& p) override { a_.Pagina(p); b_.Pagina(p); }
  void Termina() override { a_.Termina(); b_.Termina(); }

 private:
  rel::Saida& a_;
  rel::Saida& b_;
};

// ---- end to end ------------------------------------------------------------------------------

class EngineE2E : public Engine {};

TEST_P(EngineE2E, DuasQuebrasComSubtotaisContagemECodigoMascarado) {
  TdmRelatImpressao eng(*dm);
  QString despejo, despejoImpresso;
  int paginasPdf = 0;
  QTemporaryDir pasta;
  // Called from inside Executa. Printing from here follows the path of a user who opens the
  // preview and presses print, and it needs the report the engine has just finished.
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    despejo = d.resultado;
    eng.ImprimeNaImpressora();  // the preview's print button
  };
  // pdf is declared before saida, which draws on it, and the file's size is looked at after this
  // hook has returned and the writer is gone.
  TdmRelatImpressao::Impressora = [&](rel::Relatorio& r) {
    QPdfWriter pdf(pasta.filePath(QStringLiteral("rel.pdf")));
    rel::SaidaDispositivo saida(pdf);
    rel::SaidaDespejo d;
    Ambas ambas(saida, d);
    paginasPdf = rel::Motor(r).Imprime(ambas);
    saida.Fecha();
    despejoImpresso = d.resultado;
  };
  auto def = Def(7001);
  eng.Executa(false, *def, false, false, QStringLiteral("Produtos por grupo"));

  // Group headers: the group code through its mask with empty levels cut.
  const QStringList grupos = Linhas(despejo, QStringLiteral("QRGroup1"));
  // Two groups with a label and a value each. This must be an ASSERT because the lines below index
  // the list.
  ASSERT_EQ(grupos.size(), 4) << despejo.toStdString();
  EXPECT_TRUE(grupos[0].endsWith(QStringLiteral(";Grupo:"))) << grupos[0].toStdString();
  EXPECT_TRUE(grupos[1].endsWith(QStringLiteral(";1.01"))) << grupos[1].toStdString();
  EXPECT_TRUE(grupos[3].endsWith(QStringLiteral(";2"))) << grupos[3].toStdString();
  // Brands break inside groups; break fields left the detail columns.
  EXPECT_EQ(Linhas(despejo, QStringLiteral("QRGroup2")).size(), 2 * 4);
  // Grupo and Marca were chosen too, but as break fields they print in the group headers, which
  // leaves two column titles.
  QStringList titulos;
  for (const QString& l : Linhas(despejo, QStringLiteral("ColumnHeaderBand1"))) titulos << l.section(QLatin1Char(';'), 4);
  EXPECT_EQ(titulos, (QStringList{QStringLiteral("Produto"), QStringLiteral("Valor")}));
  // Record counts: level 1's footer at left 0, level 2's at 4, the summary at 16.
  auto contagens = [&](const QString& banda) {
    // Collects the left position of each record-count label. The list therefore checks two things
    // at once: how often the footer printed and how far it is indented.
    QStringList r;
    for (const QString& l : Linhas(despejo, banda))
      if (l.endsWith(QStringLiteral("Registros impressos: "))) r << l.section(QLatin1Char(';'), 2, 2);
    return r;
  };
  EXPECT_EQ(contagens(QStringLiteral("Footer0")), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
  EXPECT_EQ(contagens(QStringLiteral("Footer1")), QStringList(4, QStringLiteral("4")));
  EXPECT_EQ(contagens(QStringLiteral("SummaryBand1")), QStringList{QStringLiteral("16")});
  // Subtotals and counts: group 1 has 5 products (1..5, value 22.50), brand
  // BETA 3; the grand total counts 11 (value 99.00).
  const QStringList f0 = Linhas(despejo, QStringLiteral("Footer0"));
  // Sums print through the field's mask "#,##0.00" in the regional form.
  EXPECT_EQ(f0.filter(QRegularExpression(QStringLiteral(";22,50$"))).size(), 1)
      << f0.join(QLatin1Char('\n')).toStdString();
  // The ; and $ tie the pattern to a whole text, so 5 does not match the end of 22,50 or 15. The
  // sum is (1+2+3+4+5) x 1.5 = 22.50.
  EXPECT_EQ(f0.filter(QRegularExpression(QStringLiteral(";5$"))).size(), 1) << f0.join(QLatin1Char('\n')).toStdString();
  const QStringList sum = Linhas(despejo, QStringLiteral("SummaryBand1"));
  EXPECT_EQ(sum.filter(QRegularExpression(QStringLiteral(";11$"))).size(), 1) << sum.join(QLatin1Char('\n')).toStdString();
  // The codes 1 to 11 add up to 66, and 66 x 1.5 = 99.00.
  EXPECT_EQ(sum.filter(QRegularExpression(QStringLiteral(";99,00$"))).size(), 1) << sum.join(QLatin1Char('\n')).toStdString();
  // Eleven products with two columns, Produto and Valor, as the dump has one line per control.
  EXPECT_EQ(Linhas(despejo, QStringLiteral("DetailBand1")).size(), 11 * 2);
  // The page header: the code and name line.
  EXPECT_TRUE(despejo.contains(QStringLiteral(";7001-Produtos por grupo")));

  // The preview's print: one "V" and then one "I" row, same pages; the PDF written.
  const auto semEmissao = [](const QString& t) {
    // The issue line is taken out because preview and print are two separate runs and need not
    // show the same moment.
    QStringList l = t.split(QLatin1Char('\n'));
    l.removeIf([](const QString& x) { return x.contains(QStringLiteral(" Emissão ")); });
    return l;
  };
  EXPECT_EQ(semEmissao(despejoImpresso), semEmissao(despejo));
  EXPECT_GE(paginasPdf, 1);
  EXPECT_GT(QFileInfo(pasta.filePath(QStringLiteral("rel.pdf"))).size(), 0);
  db::Query log(nullptr, &dm->dba);
  // The two rows may carry the same time, so the type in descending order settles it and puts V
  // before I.
  log.SQL << QStringLiteral("SELECT TIPO, NUREL, CLASSNAME FROM TSILRE ORDER BY DTALTER, TIPO DESC");
  log.Open();
  QStringList tipos;
  for (; !log.Eof(); log.Next()) {
    tipos << log.FieldByName(QStringLiteral("TIPO")).AsString();
    EXPECT_EQ(log.FieldByName(QStringLiteral("NUREL")).AsInteger(), 7001);
    EXPECT_EQ(log.FieldByName(QStringLiteral("CLASSNAME")).AsString(), QStringLiteral("FAMENG"));
  }
  EXPECT_EQ(tipos, (QStringList{QStringLiteral("V"), QStringLiteral("I")}));
  EXPECT_EQ(dm->CodigoRelatorioAtual, 7001);
  EXPECT_EQ(dm->TipoRelatorioAtual, QStringLiteral("FAMENG"));
  EXPECT_TRUE(dm->ConsultaRelatorioAtual.startsWith(QStringLiteral("SELECT")));
}

// The program's own preview: the window shows the pages, and its print
// button prints through the engine, which logs the print.
TEST_P(EngineE2E, JanelaDePreviaImprimePeloMotor) {
  // Puts the program's own preview window into ExibePreview; TearDown takes it out again.
  TdmRelatImpressao::LigaJanelaPrevia();
  TdmRelatImpressao eng(*dm);
  int impressoes = 0;
  rel::Relatorio* impresso = nullptr;
  TdmRelatImpressao::Impressora = [&](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    ++impressoes;
    impresso = &r;
  };
  QString painel;
  // The wait window of the query comes first: look until the preview shows.
  QTimer olha;
  QObject::connect(&olha, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TQRStandardPreview*>(w); p && p->isVisible()) {
        // Stopped before anything else, so another timeout during the print or the closing cannot
        // handle the same window twice.
        olha.stop();
        painel = p->pnlPagina->text();
        // A picture of the preview, when DV_SCREENSHOT_DIR names a folder.
        if (const QString fotos = qEnvironmentVariable("DV_SCREENSHOT_DIR"); !fotos.isEmpty()) {
          p->resize(1000, 760);
          dvtest::Foto(*p, QStringLiteral("previa_relatorio.png"));
        }
        p->PrintClick();
        p->close();
        return;  // closing may free other windows of the list
      }
  });
  // The window opens during Executa, so the timer has to be running beforehand; it is what presses
  // print and closes the window.
  olha.start(10);
  auto def = Def(7001);
  eng.Executa(false, *def, false, false, QString());
  EXPECT_TRUE(painel.startsWith(QStringLiteral("Página 1 de "))) << painel.toStdString();
  EXPECT_EQ(impressoes, 1);
  // Compares addresses: the printer must get the very report the engine holds, not a copy or an
  // older one.
  EXPECT_EQ(impresso, eng.Relatorio());
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE TIPO = 'I'")), QStringLiteral("1"));

  // A report made elsewhere (a listing) shown after the engine's prints
  // itself, not the engine's last report.
  rel::Relatorio listagem;
  listagem.Adiciona(rel::TipoBanda::Titulo).Adiciona(rel::TipoControle::Rotulo).texto = QStringLiteral("Listagem");
  // Started again because the handler stopped the timer during the first preview.
  olha.start(10);
  TdmRelatImpressao::ExibePreview(listagem);
  EXPECT_EQ(impressoes, 2);
  EXPECT_EQ(impresso, &listagem);
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE TIPO = 'I'")), QStringLiteral("1"));
}

TEST_P(EngineE2E, SemDireitoDeImprimirSoVisualiza) {
  TdmRelatImpressao eng(*dm);
  int previas = 0, impressoes = 0;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio&) { ++previas; };
  TdmRelatImpressao::Impressora = [&](rel::Relatorio&) { ++impressoes; };
  // One right covers both printing and exporting. In Executa the first argument asks for print and
  // the third for export.
  dm->PodeExportarImprimir = false;
  auto def = Def(7001);
  EXPECT_EQ(dvtest::MensagemDe([&] { eng.Executa(true, *def, false, false, QString()); }),
            QStringLiteral("Impressão proibida pelo controle de acesso."));
  // With both asked for, the export refusal is the one reported, so that check comes before the
  // one for printing.
  EXPECT_EQ(dvtest::MensagemDe([&] { eng.Executa(true, *def, true, false, QString()); }),
            QStringLiteral("Exportação proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { eng.Executa(false, *def, true, false, QString()); }),
            QStringLiteral("Exportação proibida pelo controle de acesso."));
  eng.Executa(false, *def, false, false, QString());
  EXPECT_EQ(previas, 1);
  EXPECT_EQ(impressoes, 0);
  // Print by code swallows the refusal and logs it.
  EXPECT_FALSE(eng.ImprimePorCodigo(7001, QString()));
  // ImprimePorCodigo reports failure through its return value and raises nothing, so the printer
  // count and the log row are the only other traces of the refusal.
  EXPECT_EQ(impressoes, 0);
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TSILOG WHERE DESCRICAO LIKE '%Impressão proibida%'")),
            QStringLiteral("1"));
}

TEST_P(EngineE2E, ImprimePorCodigoComFiltroNaoReescreveFiltros) {
  const QString filtrosGuardados = QStringLiteral("( :Marca: = 'ALFA')");
  Definicao(7002, QStringLiteral("Produtos ALFA"), QStringLiteral("D"), QStringLiteral("Cód. Prod.\r\nProduto"),
            QStringLiteral("Cód. Prod."), filtrosGuardados);
  TdmRelatImpressao eng(*dm);
  QString despejo;
  TdmRelatImpressao::Impressora = [&](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    despejo += d.resultado;
  };
  // Returns the product names printed since the last call and empties the dump, so each check sees
  // its own print. The hook appends, which means an unexpected second print would show up as extra
  // names.
  auto produtos = [&] {
    QStringList r;
    for (const QString& l : Linhas(despejo, QStringLiteral("DetailBand1")))
      if (l.section(QLatin1Char(';'), 4).startsWith(QStringLiteral("PROD "))) r << l.section(QLatin1Char(';'), 4);
    despejo.clear();
    return r;
  };
  // The stored filters alone; then the caller's restriction in their place.
  ASSERT_TRUE(eng.ImprimePorCodigo(7002, QString()));
  // ALFA covers the codes 1, 2, 6, 7 and 8.
  EXPECT_EQ(produtos().size(), 5);
  ASSERT_TRUE(eng.ImprimePorCodigo(7002, QStringLiteral(" PRO.CODPROD = 9 \r")));
  // Product 9 is GAMA. If the stored ALFA filter had been kept beside the caller's restriction,
  // nothing would have printed.
  EXPECT_EQ(produtos(), QStringList{QStringLiteral("PROD 9")});
  ASSERT_TRUE(eng.ImprimePorCodigo(7002, QStringLiteral(" PRO.CODPROD IN(3, 4,10)")));
  EXPECT_EQ(produtos(), (QStringList{QStringLiteral("PROD 3"), QStringLiteral("PROD 4"), QStringLiteral("PROD 10")}));
  EXPECT_EQ(Escalar(QStringLiteral("SELECT FILTROS FROM TSIIMP WHERE CODREL = 7002")), filtrosGuardados);
  // The numbers of the IN list are bound as parameters, so 10 does not show up in the statement's
  // text.
  EXPECT_FALSE(eng.SQLConsulta().join(QLatin1Char(' ')).contains(QStringLiteral("10")));

  // Anything else is refused without printing: text after the number, an
  // alias the report does not use, a column the table does not have, no code.
  const int antes = Escalar(QStringLiteral("SELECT COUNT(*) FROM TSILOG")).toInt();
  // Each text differs from an accepted one in a single respect: a second statement, an added
  // condition, an unknown alias, an unknown column, an empty list. The expected form is one column
  // compared with whole numbers, and it has to match to the end.
  for (const char* f : {" PRO.CODPROD = 9; DELETE FROM TSIIMP", " PRO.CODPROD = 9 OR 1 = 1", " XYZ.CODPROD = 1",
                        " PRO.NAOEXISTE = 1", " PRO.CODPROD IN()"})
    EXPECT_FALSE(eng.ImprimePorCodigo(7002, QString::fromUtf8(f))) << f;
  EXPECT_TRUE(produtos().isEmpty());
  EXPECT_FALSE(eng.ImprimePorCodigo(999, QString()));
  // One log row per refusal: five filters and the unknown code 999.
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TSILOG")).toInt(), antes + 6);
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE CODREL = 7002")), QStringLiteral("1"));
  EXPECT_EQ(Escalar(QStringLiteral("SELECT FILTROS FROM TSIIMP WHERE CODREL = 7002")), filtrosGuardados);
}

DV_DB_TEST_SUITE(EngineE2E);

}  // namespace relimp_test

namespace relimp_test {

// ---- query assembly --------------------------------------------------------------------------

class RelatImpressaoSQL : public Engine {
 protected:
  // Builds and opens the query for the given labels, so the lists stored in definition 7001 do not
  // matter. The engine is a member because the tests look at Query1 after this returns, and a new
  // one each time keeps fields from the previous call out.
  QStringList Monta(const QStringList& campos, const QStringList& filtros = {}, const QStringList& ordem = {},
                    bool distinct = false, int qtd = 0) {
    auto def = Def(7001);
    eng = std::make_unique<TdmRelatImpressao>(*dm);
    eng->MontaConsulta(*def, campos, true, qtd, distinct, filtros, ordem);
    return eng->SQLConsulta();
  }
  std::unique_ptr<TdmRelatImpressao> eng;
};

TEST_P(RelatImpressaoSQL, TabelasLigacoesAgrupamentoELimite) {
  // sql lists lines that must appear in this order, not the whole statement. linhas is the number
  // of rows expected, and a negative value would skip that check.
  struct Caso {
    const char* nome;
    QStringList campos, filtros, ordem;
    bool distinct;
    int qtd;
    QStringList sql;
    int linhas;
  };
  // The row counts follow from the fixture: eleven products, three brands, five products in
  // BEBIDAS and six active ones, the odd codes 1 to 11. Running the query this way also proves the
  // SQL valid on the database.
  const std::vector<Caso> casos = {
      {"the same table and join once (a (nolock) hint dropped)",
       {QStringLiteral("Descr. Grupo"), QStringLiteral("Nome Grupo")}, {}, {}, false, 0,
       {QStringLiteral("SELECT "), QStringLiteral("GRU.DESCRGRUPOPROD As \"Descr. Grupo\","),
        QStringLiteral("UPPER(GRU.DESCRGRUPOPROD) As \"Nome Grupo\" "), QStringLiteral("FROM TGFPRO PRO"),
        QStringLiteral(", TGFGRU GRU"), QStringLiteral("WHERE GRU.CODGRUPOPROD = PRO.CODGRUPOPROD")},
       11},
      {"SUM groups the plain fields; a sub-select is neither grouped nor an aggregate",
       {QStringLiteral("Marca"), QStringLiteral("Total"), QStringLiteral("Qtd. Grupo")}, {}, {QStringLiteral("Marca")},
       false, 0,
       {QStringLiteral("SELECT "), QStringLiteral("PRO.MARCA As \"Marca\","),
        QStringLiteral("SUM(PRO.CODPROD) As \"Total\","),
        QStringLiteral("(SELECT COUNT(*) FROM TGFGRU G2) As \"Qtd. Grupo\" "),
        QStringLiteral("FROM TGFPRO PRO"), QStringLiteral("Group by PRO.MARCA"), QStringLiteral(" ORDER BY 1")},
       3},
      {"a filter on a field not chosen brings its table and join",
       {QStringLiteral("Produto")}, {QStringLiteral("( :Descr. Grupo: = 'BEBIDAS')")}, {}, false, 0,
       {QStringLiteral("SELECT "), QStringLiteral("PRO.DESCRPROD As \"Produto\" "), QStringLiteral("FROM TGFPRO PRO"),
        QStringLiteral(", TGFGRU GRU"), QStringLiteral("WHERE GRU.CODGRUPOPROD = PRO.CODGRUPOPROD")},
       5},
      {"DISTINCT with a row limit",
       {QStringLiteral("Marca")}, {}, {QStringLiteral("Marca")}, true, 2,
       {QStringLiteral("SELECT  DISTINCT "), QStringLiteral("PRO.MARCA As \"Marca\" "), QStringLiteral("FROM TGFPRO PRO"),
        QStringLiteral(" ORDER BY 1"), QStringLiteral("LIMIT 2")},
       2},
      {"the marker Sim gives 'S'",
       {QStringLiteral("Produto")}, {QStringLiteral("( :Ativo: = '#Sim#')")}, {}, false, 0,
       {QStringLiteral("SELECT "), QStringLiteral("PRO.DESCRPROD As \"Produto\" "), QStringLiteral("FROM TGFPRO PRO")},
       6},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const QStringList sql = Monta(c.campos, c.filtros, c.ordem, c.distinct, c.qtd);
    const QString texto = sql.join(QLatin1Char('\n'));
    // The expected lines in order (a line ending the list may be a prefix).
    int de = 0;
    // The search only moves forward: de goes past each match, so a line found too early does not
    // count, while other lines may stand between. A line that is missing leaves de where it was,
    // and the remaining ones are still checked.
    for (const QString& l : c.sql) {
      int i = de;
      while (i < sql.size() && sql[i] != l && !(l.endsWith(QStringLiteral("(SELECT")) && sql[i].startsWith(l))) ++i;
      EXPECT_LT(i, sql.size()) << l.toStdString() << "\n" << texto.toStdString();
      if (i < sql.size()) de = i + 1;
    }
    EXPECT_FALSE(texto.contains(QStringLiteral("CERTIFICACAO"))) << "user 0 has no markers";
    EXPECT_FALSE(texto.contains(QStringLiteral("BEBIDAS"))) << "filter values are bound";
    // At most one and not exactly one, because the cases about brands alone do not need the group
    // table.
    EXPECT_LE(texto.count(QStringLiteral("TGFGRU GRU")), 1);
    if (c.linhas >= 0) {
      EXPECT_EQ(eng->Query1->RecordCount(), c.linhas) << texto.toStdString();
    }
  }
}

TEST_P(RelatImpressaoSQL, AgregadoSomaPorMarcaEOrdem) {
  Monta({QStringLiteral("Marca"), QStringLiteral("Total")}, {}, {QStringLiteral("Total"), QStringLiteral("Marca")});
  // Positions are counted in the chosen fields and not in the order list: Total is the second
  // field, Marca the first.
  EXPECT_EQ(eng->SQLConsulta().last(), QStringLiteral(" ORDER BY 2, 1"));
  QStringList r;
  for (db::Query& q = *eng->Query1; !q.Eof(); q.Next())
    r << q.Fields(0).AsString() + QLatin1Char('=') + QString::number(q.Fields(1).AsInteger());
  // Ascending by the sum: BETA 3+4+5 = 12, ALFA 1+2+6+7+8 = 24, GAMA 9+10+11 = 30. Sorted by brand
  // first, ALFA would lead.
  EXPECT_EQ(r, (QStringList{QStringLiteral("BETA=12"), QStringLiteral("ALFA=24"), QStringLiteral("GAMA=30")}));
  // Hidden "@" fields and the label list of the grid.
  Monta({QStringLiteral("Produto"), QStringLiteral("Oculto")});
  // A hidden field stays in the query, where it can still be read, and only its visibility is
  // turned off.
  EXPECT_TRUE(eng->Query1->FieldByName(QStringLiteral("Produto")).Visible);
  EXPECT_FALSE(eng->Query1->FieldByName(QStringLiteral("Oculto")).Visible);

  // A query that cannot run: the message, then the database error.
  Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, DESCRICAO, TIPO, EXPRESSAO, TABELAS) "
                      "VALUES (99, 'FAMENG', 99, 1, 'Quebrado', 'S', 'PRO.NAOEXISTE', 'TGFPRO PRO')"));
  // The same broken field is run without and with a filter because the message differs: only with
  // a filter is the user told to check the filters. Each message has to appear exactly once.
  EXPECT_THROW(Monta({QStringLiteral("Quebrado")}), std::exception);
  EXPECT_EQ(script.script.Texts().filter(QStringLiteral("Erro na execução da consulta.")).size(), 1);
  EXPECT_THROW(Monta({QStringLiteral("Quebrado")}, {QStringLiteral("( :Marca: = 'X')")}), std::exception);
  EXPECT_EQ(script.script.Texts()
                .filter(QStringLiteral("Verifique seus filtros, pois não foi possível executar a consulta."))
                .size(),
            1);
}

TEST_P(RelatImpressaoSQL, UsuarioComCodigoRecebeMarcadores) {
  // Set before the definition is loaded, since the pairs are collected while fields are added for
  // the user logged in at that time.
  dm->CodUsuLogado = 7;
  auto def = Def(7001);
  TdmRelatImpressao e(*dm);
  // Covered tables give their company-visibility pairs; user 0 gets none.
  e.CarregaDefinicao(*def);
  bool agregado = false;
  ASSERT_TRUE(e.LocalizaCampo(QStringLiteral("Produto")));
  e.AdicionaCampo(QStringLiteral("Produto"), agregado);
  // The pair is made from the dictionary's table entry, "TGFPRO PRO", as table=alias.
  EXPECT_EQ(e.ParesCertificacao, QStringList{QStringLiteral("TGFPRO=PRO")});
  dm->CodUsuLogado = 0;
  // A new engine, because the first one already holds the pair collected for user 7.
  TdmRelatImpressao e0(*dm);
  e0.CarregaDefinicao(*def);
  ASSERT_TRUE(e0.LocalizaCampo(QStringLiteral("Produto")));
  e0.AdicionaCampo(QStringLiteral("Produto"), agregado);
  EXPECT_TRUE(e0.ParesCertificacao.isEmpty());
}

TEST(RelatImpressaoOrdem, PosicoesOuRotulosEntreAspas) {
  const QStringList rotulos{QStringLiteral("Cliente"), QStringLiteral("Valor"), QStringLiteral("Data Neg.")};
  const QStringList ordem{QStringLiteral("Data Neg."), QStringLiteral("Cliente")};
  // Positions count from 1 in rotulos: "Data Neg." is the third label and "Cliente" the first. The
  // letter picks the form: N for numbers, Q for single quotes, D for double quotes.
  EXPECT_EQ(TdmRelatImpressao::MontaOrderBy(ordem, rotulos, 'N'), QStringList{QStringLiteral(" ORDER BY 3, 1")});
  EXPECT_EQ(TdmRelatImpressao::MontaOrderBy(ordem, rotulos, 'Q'),
            QStringList{QStringLiteral(" ORDER BY 'Data Neg.', 'Cliente'")});
  EXPECT_EQ(TdmRelatImpressao::MontaOrderBy(ordem, rotulos, 'D'),
            QStringList{QStringLiteral(" ORDER BY \"Data Neg.\", \"Cliente\"")});
  EXPECT_TRUE(TdmRelatImpressao::MontaOrderBy({}, rotulos).isEmpty());
  // Long clauses are cut into lines once they pass 200 characters.
  QStringList longos;
  for (int i = 0; i < 16; ++i) longos << QStringLiteral("Rótulo bem comprido número %1").arg(i);
  // Each label takes about 32 characters with quotes and separator, so sixteen come to some 510
  // and the 200 mark is passed more than once.
  const QStringList linhas = TdmRelatImpressao::MontaOrderBy(longos, longos, 'Q');
  ASSERT_GE(linhas.size(), 2);
  // A line is closed after it passes the limit, not before, so it is longer than 200. The last
  // line holds the rest and may be short, so it is left out.
  for (const QString& l : linhas.mid(0, linhas.size() - 1)) EXPECT_GT(l.size(), 200);
  // Two quotes for each of the 16 labels: none was lost or repeated where the lines were cut.
  EXPECT_EQ(linhas.join(QString()).count(QLatin1Char('\'')), 32);
}

TEST(RelatImpressaoMarcadores, TabelaDe77LinhasNaOrdem) {
  QStringList m;
  TdmRelatImpressao::CarregaMarcadores(m);
  // An ASSERT, because the checks below read fixed positions up to 76.
  ASSERT_EQ(m.size(), 77);
  // An entry reads name@choice=value, where the value is written as SQL needs it: quoted for text,
  // bare for numbers such as 1 and -1. The order of the table is part of what is checked.
  EXPECT_EQ(m[0], QStringLiteral("Pendente@Sim='S'"));
  EXPECT_EQ(m[1], QStringLiteral("Pendente@Não='N'"));
  EXPECT_EQ(m[8], QStringLiteral("Rec\\Desp@Receita=1"));
  EXPECT_EQ(m[9], QStringLiteral("Rec\\Desp@Despesa=-1"));
  EXPECT_EQ(m.indexOf(QStringLiteral("Tipo@Transferência='T'")), 28);
  EXPECT_EQ(m[29], QStringLiteral("Tipo Juro@Incluso='Incluso na nota'"));
  EXPECT_EQ(m[32], QStringLiteral("Tipo Multa@Extra Nota='Extra nota'"));
  EXPECT_EQ(m[76], QStringLiteral("Tip.Vend@Comprador='C'"));
}

TEST(RelatImpressaoDatas, LiteraisDeDataNormalizados) {
  QStringList l{QStringLiteral("  ( :Data: >= '#01/02/2020#') .E."), QStringLiteral("( :Nome: Like '%#01/02#%')"),
                QStringLiteral("  ( :Nome: = '#Sim#')")};
  // A date between # signs loses its surrounding quotes, and with Like also the percent signs; the
  // leading blanks of the first entry go as well. "#Sim#" is no date, so that entry stays as it
  // was, blanks included.
  TdmRelatImpressao::AjustaDatasFiltro(l);
  EXPECT_EQ(l, (QStringList{QStringLiteral("( :Data: >= #01/02/2020#) .E."), QStringLiteral("( :Nome: Like #01/02#)"),
                            QStringLiteral("  ( :Nome: = '#Sim#')")}));
}

// ---- variables and filters --------------------------------------------------------------------

class RelatImpressaoFiltros : public Engine {};

TEST_P(RelatImpressaoFiltros, VariaveisPerguntadasCanceladasESubstituidas) {
  Definicao(7003, QStringLiteral("Por código"), QStringLiteral("D"), QStringLiteral("Produto"), QString(),
            QStringLiteral("( :Cód. Prod.: = ?)"));
  Definicao(7004, QStringLiteral("Por bem"), QStringLiteral("D"), QStringLiteral("Produto"), QString(),
            QStringLiteral("( :Cód. Prod.: = [CODIGO_BEM])"));
  TdmRelatImpressao eng(*dm);
  QStringList produtos;
  // Reads the report's data instead of printing it, which is enough to see which products passed
  // the filter. The list is emptied on each call so it shows the last run.
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    produtos.clear();
    for (r.dados->First(); !r.dados->Eof(); r.dados->Next()) produtos << r.dados->Fields(0).AsString();
  };
  auto d3 = Def(7003);
  // The "?" in the stored filter is what makes the engine ask. The answer 3 takes its place and
  // leaves one product.
  FRVarRoteiro::respostas = {QStringLiteral("3")};
  eng.Executa(false, *d3, false, false, QString());
  EXPECT_EQ(produtos, QStringList{QStringLiteral("PROD 3")});
  EXPECT_EQ(FRVarRoteiro::perguntas, 1);
  // The list is cleared below as well, since a cancelled run never reaches the preview and the old
  // result would otherwise still be there.
  FRVarRoteiro::resultado = ui::mrCancel;
  produtos.clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { eng.Executa(false, *d3, false, false, QString()); }),
            QStringLiteral("Relatório cancelado a pedido do usuário."));
  EXPECT_TRUE(produtos.isEmpty());
  FRVarRoteiro::resultado = ui::mrOk;

  // A value for the "[CODIGO_BEM]" markers; the stored filters are replaced
  // by a " FIN.NUFIN IN(...)" text only.
  auto d4 = Def(7004);
  eng.VisualizaComFiltro(*d4, QStringLiteral("4"));
  EXPECT_EQ(produtos, QStringList{QStringLiteral("PROD 4")});
  // The 4 has no marker to replace and is not used. The filter asks again and the script still
  // answers 3, hence PROD 3.
  eng.VisualizaComFiltro(*d3, QStringLiteral("4"));  // no marker: the filter asks as stored
  EXPECT_EQ(produtos, QStringList{QStringLiteral("PROD 3")});
  EXPECT_EQ(Escalar(QStringLiteral("SELECT FILTROS FROM TSIIMP WHERE CODREL = 7004")),
            QStringLiteral("( :Cód. Prod.: = [CODIGO_BEM])"));

  // The layout page: no question, no row.
  rel::Relatorio r;
  const int perguntas = FRVarRoteiro::perguntas;
  eng.MontaNoComponente(*d3, r, false);
  EXPECT_EQ(FRVarRoteiro::perguntas, perguntas);
  // A condition that is never true lets the query open with its fields, which the layout needs,
  // without fetching data or asking for values.
  EXPECT_EQ(eng.FiltrosResolvidos, QStringList{QStringLiteral("1 = 0")});
  EXPECT_EQ(eng.Query1->RecordCount(), 0);
}

TEST_P(RelatImpressaoFiltros, ValidacoesAntesDeMontar) {
  TdmRelatImpressao eng(*dm);
  // The same label sixteen times: the limit counts entries in the order list, repeats included.
  // Definition 7012 with exactly sixteen must run, and 7011 with one more must not.
  QStringList dezesseis;
  for (int i = 0; i < 16; ++i) dezesseis << QStringLiteral("Produto");
  Definicao(7010, QStringLiteral("Vazio"), QStringLiteral("D"), QString(), QString(), QString());
  Definicao(7011, QStringLiteral("17"), QStringLiteral("D"), QStringLiteral("Produto"),
            (dezesseis + QStringList{QStringLiteral("Marca")}).join(QStringLiteral("\r\n")), QString());
  Definicao(7012, QStringLiteral("16"), QStringLiteral("D"), QStringLiteral("Produto"), dezesseis.join(QStringLiteral("\r\n")),
            QString());
  Definicao(7013, QStringLiteral("Sem campo"), QStringLiteral("D"), QStringLiteral("Produto\r\nNão existe"), QString(),
            QString());
  Definicao(7014, QStringLiteral("Tudo em quebra"), QStringLiteral("1D"), QStringLiteral("Marca"),
            QStringLiteral("Marca"), QString());
  int previas = 0;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio&) { ++previas; };
  // Four definitions that must fail before anything is shown. In 7014 Marca is the only field and
  // also the break, so after it leaves the detail columns nothing remains, although the summary
  // asks for details.
  const std::vector<std::pair<int, QString>> casos = {
      {7010, QStringLiteral("Nenhum campo foi escolhido em \"Detalhes\" para o relatório.")},
      {7011, QStringLiteral("O banco de dados não aceita mais de dezesseis campos para ordenação.")},
      {7013, QStringLiteral("Campo \"Não existe\" não encontrado na tabela de Campos (TSIRHI).\rNão é possível executar "
                            "o relatório, remova o campo na aba de Detalhes\rou crie o mesmo na tabela.")},
      {7014, QStringLiteral("Não sobrou nenhum campo para detalhe\re você pediu para imprimir detalhes na pasta de "
                            "resumo.")},
  };
  for (const auto& [cod, msg] : casos) {
    auto d = Def(cod);
    EXPECT_EQ(dvtest::MensagemDe([&] { eng.Executa(false, *d, false, false, QString()); }), msg) << cod;
  }
  EXPECT_EQ(previas, 0);
  auto d = Def(7012);
  eng.Executa(false, *d, false, false, QString());
  EXPECT_EQ(previas, 1);
}

// ---- layout -----------------------------------------------------------------------------------

TEST_P(RelatImpressaoFiltros, PosicoesDoLayoutGerado) {
  // The layout is built but not printed, so the positions checked are those of the controls
  // themselves.
  TdmRelatImpressao eng(*dm);
  rel::Relatorio r;
  auto def = Def(7001);
  eng.MontaNoComponente(*def, r, false);
  // Gives each control as expression or text, then @left,top. Procura returns null for an unknown
  // band and the lambda does not test for that, so the band must exist.
  auto controles = [&](const QString& banda) {
    QStringList l;
    for (auto& c : r.Procura(banda)->controles)
      l << QStringLiteral("%1@%2,%3").arg(c->expressao.isEmpty() ? c->texto : c->expressao).arg(c->esquerda).arg(c->topo);
    return l;
  };
  ASSERT_NE(r.Procura(QStringLiteral("QRGroup1")), nullptr);
  EXPECT_EQ(r.Procura(QStringLiteral("QRGroup1"))->expressaoQuebra, QStringLiteral("Query1.Grupo"));
  EXPECT_EQ(r.Procura(QStringLiteral("QRGroup2"))->expressaoQuebra, QStringLiteral("Query1.Marca"));
  EXPECT_EQ(controles(QStringLiteral("QRGroup1")).value(0), QStringLiteral("'Grupo:'@0,0"));
  EXPECT_EQ(controles(QStringLiteral("QRGroup2")).value(0), QStringLiteral("'Marca:'@4,0"));
  EXPECT_EQ(r.Procura(QStringLiteral("QRGroup1"))->rodape, r.Procura(QStringLiteral("Footer0")));
  // Columns start at 4 x levels + 4; totals sit under their column in every footer.
  const QStringList cab = controles(QStringLiteral("ColumnHeaderBand1"));
  // With two break levels the first column starts at 4 x 2 + 4 = 12.
  ASSERT_EQ(cab.size(), 2);
  EXPECT_EQ(cab[0], QStringLiteral("'Produto'@12,0"));
  // Its left edge is read from the layout and not written as a number, because the width of the
  // Produto column depends on the font.
  const rel::Controle& valor = *r.Procura(QStringLiteral("ColumnHeaderBand1"))->controles[1];
  for (const char* b : {"Footer0", "Footer1", "SummaryBand1"}) {
    const QStringList f = controles(QString::fromLatin1(b));
    EXPECT_TRUE(f.contains(QStringLiteral("Sum(Query1.Valor)@%1,0").arg(valor.esquerda))) << b << f.join(' ').toStdString();
    EXPECT_EQ(r.Procura(QString::fromLatin1(b))->altura, 32) << b;
  }
  EXPECT_EQ(r.Procura(QStringLiteral("PageHeaderBand1"))->Procura(QStringLiteral("CodigoNome"))->expressao,
            QStringLiteral("'7001-Produtos por grupo'"));

  // Columns wider than the page wrap 16 lower, indented by 4 x (levels + 1):
  // "Largo" is sized to leave less room than "Produto" needs.
  rel::Relatorio pagina;
  pagina.margemEsquerda = pagina.margemDireita = 0;
  rel::Fonte fonte;
  fonte.SetaPontos(8);
  // Looks for the longest run of W that, with 8 pixels added, still fits the page. One more would
  // not fit, so the room left over is narrower than one letter and Produto has to wrap on any
  // font. Margins of 0 and 8 points match the report being built.
  int tam = 1;
  while (rel::LarguraDoTexto(fonte, QString(tam + 1, QLatin1Char('W'))) + 8 < pagina.LarguraUtil()) ++tam;
  Exec(QStringLiteral("UPDATE TSIRHI SET TAMANHO = :T WHERE DESCRICAO = 'Largo'"), {{QStringLiteral("T"), {tam}}});
  Definicao(7020, QStringLiteral("Largo"), QStringLiteral("D"), QStringLiteral("Largo\r\nProduto"), QString(), QString());
  rel::Relatorio r2;
  auto d2 = Def(7020);
  eng.MontaNoComponente(*d2, r2, false);
  const auto& titulos = r2.Primeira(rel::TipoBanda::CabecalhoColunas)->controles;
  ASSERT_EQ(titulos.size(), 2u);
  // No break levels here, so the indent is 4 x (0 + 1) = 4. The title and the detail band must
  // wrap alike, or titles would not stand over their columns; two rows of 16 make the detail 32
  // high.
  EXPECT_EQ(titulos[1]->topo, 16);
  EXPECT_EQ(titulos[1]->esquerda, 4);
  EXPECT_EQ(r2.Primeira(rel::TipoBanda::Detalhe)->controles[1]->topo, 16);
  EXPECT_EQ(r2.Primeira(rel::TipoBanda::Detalhe)->altura, 32);
}

DV_DB_TEST_SUITE(RelatImpressaoSQL);
DV_DB_TEST_SUITE(RelatImpressaoFiltros);

}  // namespace relimp_test

namespace relimp_test {

TEST_P(EngineE2E, ExportaPlanilhaComNumeroQueSoAvanca) {
  // The number is kept once for general use, under user 0, and once for user 9. Starting from
  // different values, 7 and 3, shows which row is read and which ones are written.
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('FH_SEQ_EXCEL', 0, 7)"));
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('FH_SEQ_EXCEL', 9, 3)"));
  QTemporaryDir pasta;
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('GIR_DIRETORIO', 0, :T)"),
       {{QStringLiteral("T"), {pasta.path()}}});
  TdmRelatImpressao eng(*dm);
  int previas = 0;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    rel::Documento d;
    rel::Motor(r).Imprime(d);
    ++previas;
  };
  auto def = Def(7001);
  // Lowest and highest of the two rows as "3/7", so one comparison shows both and reveals a row
  // that was changed by mistake.
  const auto numeros = [&] {
    return Escalar(QStringLiteral("SELECT MIN(INTEIRO) FROM TSIPAR WHERE CHAVE = 'FH_SEQ_EXCEL'")) + QLatin1Char('/') +
           Escalar(QStringLiteral("SELECT MAX(INTEIRO) FROM TSIPAR WHERE CHAVE = 'FH_SEQ_EXCEL'"));
  };
  // Cancel: nothing written, no preview, the number kept.
  script.script.Push(ui::mrCancel);
  eng.Executa(false, *def, true, false, QString());
  // The proposed name uses the current number, padded to four digits. It is set before the user
  // answers, which is why it can be checked after Cancel.
  EXPECT_EQ(eng.ArquivoProposto, QStringLiteral("FormatRelConsult0007.xls"));
  EXPECT_EQ(numeros(), QStringLiteral("3/7"));
  EXPECT_EQ(previas, 0);

  const QString arquivo = pasta.filePath(QStringLiteral("saida.xls"));
  script.script.Push(ui::mrOk, arquivo);
  eng.Executa(false, *def, true, true, QString());
  // 7 was used, so the next number is 8, and it is written to both rows because both were lower.
  EXPECT_EQ(numeros(), QStringLiteral("8/8"));
  EXPECT_EQ(previas, 1);
  EXPECT_EQ(script.script.openedDocuments, QStringList{arquivo});
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
  // The title may be stored with one byte per character or as UTF-16, so both forms are looked
  // for. The second needs the length in bytes, two for each character.
  EXPECT_TRUE(bytes.contains(QStringLiteral("Resultado Exportação").toLatin1()) ||
              bytes.contains(QByteArray(reinterpret_cast<const char*>(QStringLiteral("Resultado Exportação").utf16()),
                                        2 * QStringLiteral("Resultado Exportação").size())));
  // For an export the log keeps the file's path in the column that names the printer.
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE TIPO = 'E' AND IMPRESSORA = :A"),
                    {{QStringLiteral("A"), {arquivo}}}),
            QStringLiteral("1"));
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TSILRE WHERE TIPO = 'V'")), QStringLiteral("1"));

  // A number typed higher elsewhere is never moved back.
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 12345 WHERE CHAVE = 'FH_SEQ_EXCEL' AND CODUSU = 0"));
  script.script.Push(ui::mrOk, arquivo);
  dm->CodUsuLogado = 9;  // the user's own row (8) wins over the general one
  eng.Executa(false, *def, true, false, QString());
  EXPECT_EQ(eng.ArquivoProposto, QStringLiteral("FormatRelConsult0008.xls"));
  // User 9 used 8, so that row goes to 9. The general row already holds 12345, which is higher,
  // and stays.
  EXPECT_EQ(numeros(), QStringLiteral("9/12345"));
}

// The distance-learning family reads the second database; the next report
// of another family reads the main one again.
TEST_P(EngineE2E, FamiliaMoodleLeASegundaBase) {
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("ead.db"));
  {
    // A connection of its own in an inner block, so it is gone before the engine opens the same
    // file.
    db::Connection ead(QStringLiteral("preparaEad"));
    ead.Open({db::Engine::SQLite, arquivo});
    ead.ExecSQL(QStringLiteral("CREATE TABLE CURSOS (CODCURSO INTEGER, NOMECURSO VARCHAR(40))"));
    ead.ExecSQL(QStringLiteral("INSERT INTO CURSOS VALUES (1, 'Vendas'), (2, 'Estoque')"));
  }
  // Engine does not save this hook, so the test puts it back itself right after the run that needs
  // it.
  const auto antes = TdmRelatImpressao::ConectaMoodle;
  int conexoes = 0;
  TdmRelatImpressao::ConectaMoodle = [&](db::Connection& c) {
    ++conexoes;
    c.Open({db::Engine::SQLite, arquivo});
  };
  Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                      "TAMANHO, ALINHAMENTO, TOTALIZA, MASCARA, EXPRESSAO, TABELAS, LIGACAO) VALUES (900, 'MOODLE', "
                      "900, 1, 'N', 'Curso', 'S', 20, 0, 'N', '', 'C.NOMECURSO', 'CURSOS C', '')"));
  Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, ORIENTACAO, TAMFONTE, PERSONALIZADO, "
                      "ESCOLHIDOS, ORDEM) VALUES ('MOODLE', 1, 7900, 'Cursos', '    D', 'Retrato', 8, 'N', 'Curso', "
                      "'Curso')"));
  QString despejo;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    despejo = d.resultado;
  };
  TdmRelatImpressao eng(*dm);
  // The definition row comes from the main database even for this family; only the report's data
  // is read from the second one.
  auto ead = Def(7900);
  eng.Executa(false, *ead, false, false, QString());
  TdmRelatImpressao::ConectaMoodle = antes;
  EXPECT_EQ(eng.Query1->Database().DatabaseName(), QStringLiteral("dbnMoodle"));
  EXPECT_EQ(Linhas(despejo, QStringLiteral("DetailBand1")).size(), 2);
  EXPECT_TRUE(despejo.contains(QStringLiteral("Estoque")));

  auto produtos = Def(7001);
  eng.Executa(false, *produtos, false, false, QString());
  // Compares addresses, so it has to be the module's own connection and not another one to the
  // same database.
  EXPECT_EQ(&eng.Query1->Database(), &dm->dba);
  EXPECT_EQ(Linhas(despejo, QStringLiteral("DetailBand1")).size(), 22);  // 11 products, 2 columns
  // The second report needs no connection to the other database, so the count stays at the one
  // made for the first.
  EXPECT_EQ(conexoes, 1);
}

// The stock reports ask their balance date and period again after opening.
TEST_P(EngineE2E, RelatoriosDeEstoqueEsquecemDatasDoSaldo) {
  // A reference to the shared object, so dates set here are the ones the engine sees and clears.
  TDmEst& est = RegistroDmEst::Instancia();
  Exec(QStringLiteral("UPDATE TSIRHI SET PROGRAMA = 'ESTRPRO'"));
  Exec(QStringLiteral("UPDATE TSIIMP SET TIPO = 'ESTRPRO' WHERE CODREL = 7001"));
  TdmRelatImpressao eng(*dm);
  // Both tables are set to ESTRPRO before the loop and to FAMENG at the end of the first pass, so
  // the second pass runs the same report as another family and its dates must stay.
  for (const char* tipo : {"ESTRPRO", "FAMENG"}) {
    // Any value other than 0 will do, since 0 is what a cleared date looks like.
    est.DataSaldo = est.DataIniMov = est.DataFimMov = 45000;
    auto def = Def(7001);
    eng.Executa(false, *def, false, false, QString());
    const bool zeradas = est.DataSaldo == 0 && est.DataIniMov == 0 && est.DataFimMov == 0;
    EXPECT_EQ(zeradas, QLatin1String(tipo) == QLatin1String("ESTRPRO")) << tipo;
    Exec(QStringLiteral("UPDATE TSIRHI SET PROGRAMA = 'FAMENG'"));
    Exec(QStringLiteral("UPDATE TSIIMP SET TIPO = 'FAMENG' WHERE CODREL = 7001"));
  }
}

TEST(RelatImpressaoPlanilha, LetraColuna) {
  // Columns count from 0. One letter covers 26 columns and two letters 26 x 26 = 676 more, so ZZ
  // is 26 + 676 - 1 = 701 and 702 is the first with three. The pairs sit on both sides of each
  // change.
  const std::vector<std::pair<int, const char*>> casos = {{0, "A"},   {25, "Z"},   {26, "AA"},  {51, "AZ"},
                                                          {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [c, l] : casos) EXPECT_EQ(TdmRelatImpressao::LetraColuna(c), QString::fromLatin1(l)) << c;
}

}  // namespace relimp_test

#include <QSpinBox>

#include "base/report/frmNumeroDaImpressao.h"

namespace relimp_test {

// A stock-count family that saves its pages: 72 products, 30 rows a page.
class PaginasSalvas : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    // The eleven products of the base fixture would otherwise be counted too and spoil the 72
    // rows.
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    // Numbering starts at 101 to stay clear of the entries 1 to 12 that the base fixture put into
    // the same table.
    int cod = 100;
    for (const char* l : {"Cód. Prod.|I|6|PRO.CODPROD", "Cód. Local|I|4|PRO.CODPARCFORN",
                          "Controle|S|10|PRO.MARCA", "Descrição|S|20|PRO.DESCRPROD"}) {
      const QStringList c = QString::fromUtf8(l).split(QLatin1Char('|'));
      Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                          "TAMANHO, ALINHAMENTO, TOTALIZA, EXPRESSAO, TABELAS) "
                          "VALUES (:U, 'ESTRCTE', :U, 1, 'N', :D, :T, :TAM, 0, 'N', :E, 'TGFPRO PRO')"),
           {{QStringLiteral("U"), {++cod}}, {QStringLiteral("D"), {c[0]}}, {QStringLiteral("T"), {c[1]}},
            {QStringLiteral("TAM"), {c[2].toInt()}}, {QStringLiteral("E"), {c[3]}}});
    }
    // Codes run from 1001 to 1072. The second product gets no unit, which later shows that a
    // missing unit is saved as null and does not stop the print.
    for (int i = 1; i <= 72; ++i)
      Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, MARCA, CODVOL, CODPARCFORN) VALUES (:C, :D, 'L1', :V, 3)"),
           {{QStringLiteral("C"), {1000 + i}}, {QStringLiteral("D"), {QStringLiteral("ITEM %1").arg(i)}},
            {QStringLiteral("V"), {i == 2 ? QVariant() : QVariant(QStringLiteral("UN")), db::FieldType::String}}});
    // The margins fix the height left for details at thirty rows, and the page numbers checked
    // later depend on that.
    Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, RESUMO, ORIENTACAO, PERSONALIZADO, ESCOLHIDOS, "
                        "ORDEM, PARAMSGEN) VALUES ('ESTRCTE', 1, 8001, 'Contagem', 'DP', 'Retrato', 'N', :E, :O, :P)"),
         {{QStringLiteral("E"), {QStringLiteral("Cód. Prod.\r\nCód. Local\r\nControle\r\nDescrição")}},
          {QStringLiteral("O"), {QStringLiteral("Cód. Prod.")}},
          {QStringLiteral("P"), {QStringLiteral("MargemSuperior=76\r\nMargemInferior=76")}}});
    // The last number used is 40, so the first reservation gives 41.
    Exec(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFCTP', 1, 40)"));
  }
  QString UltCod() { return Escalar(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFCTP'")); }
};

TEST_P(PaginasSalvas, GravaPaginasComNumeroConfirmado) {
  TdmRelatImpressao eng(*dm);
  QString cabecalho;
  int paginas = 0;
  TdmRelatImpressao::Impressora = [&](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    paginas = rel::Motor(r).Imprime(d);
    cabecalho = Linhas(d.resultado, QStringLiteral("PageHeaderBand1")).filter(QStringLiteral("Contagem")).value(0);
  };
  // Several attempts within one opening of the dialog. An empty message means the number should be
  // accepted.
  std::vector<std::pair<int, QString>> respostas;  // number typed, message expected
  QStringList mensagens;
  // Stands in for the user: types each number and presses OK. A refusal must add exactly one
  // message and leave the dialog unaccepted. With an empty list nothing is pressed, so result() is
  // still 0, which equals Rejected, and the pages are not saved.
  TdmRelatImpressao::PerguntaNumeroImpressao = [&](TfrmNumeroDaImpressao& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Confirmação para Salvar Página"));
    for (const auto& [numero, msg] : respostas) {
      d.spiNuImp->setValue(numero);
      const int antes = static_cast<int>(script.script.shown.size());
      d.btnOKClick();
      if (!msg.isEmpty()) {
        EXPECT_EQ(static_cast<int>(script.script.shown.size()), antes + 1);
        EXPECT_EQ(script.script.Last().text, msg);
        EXPECT_TRUE(d.isVisible() || d.result() != QDialog::Accepted);
      }
    }
    return d.result();
  };
  auto def = Def(8001);
  // Screen output never asks and writes nothing.
  eng.Executa(false, *def, false, false, QString());
  EXPECT_EQ(UltCod(), QStringLiteral("40"));

  // 0 and a used number are refused, 500 is taken: 30, 30 and 12 rows.
  Exec(QStringLiteral("INSERT INTO TGFCTP (NUIMP, PAGINA, SEQUENCIA) VALUES (77, 1, 1)"));
  respostas = {{0, QStringLiteral("Número da Impressão inválido!")},
               {77, QStringLiteral("Número da Impressão já existe, não pode ser repetido!")},
               {500, QString()}};
  eng.Executa(true, *def, false, false, QString());
  EXPECT_EQ(paginas, 3);
  // The header shows the number typed and not the one reserved, so it has to be set after the
  // dialog and before the pages are printed.
  EXPECT_TRUE(cabecalho.endsWith(QStringLiteral("8001-Contagem - Nro Impressão: 500"))) << cabecalho.toStdString();
  db::Query q(nullptr, &dm->dba);
  q.SQL << QStringLiteral("SELECT PAGINA, COUNT(*) AS N, MIN(SEQUENCIA) AS A, MAX(SEQUENCIA) AS B FROM TGFCTP "
                          "WHERE NUIMP = 500 GROUP BY PAGINA ORDER BY PAGINA");
  q.Open();
  QStringList porPagina;
  for (; !q.Eof(); q.Next())
    porPagina << QStringLiteral("%1:%2:%3-%4").arg(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                                                   q.Fields(3).AsString());
  // Read as page:rows:first-last. 72 rows fill pages of 30, 30 and 12, and the sequence starts at
  // 1 again on each page.
  EXPECT_EQ(porPagina, (QStringList{QStringLiteral("1:30:1-30"), QStringLiteral("2:30:1-30"), QStringLiteral("3:12:1-12")}));
  // Product 1002, the one without a unit.
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TGFCTP WHERE NUIMP = 500 AND CODVOL IS NULL")), QStringLiteral("1"));
  EXPECT_EQ(Escalar(QStringLiteral("SELECT CODVOL FROM TGFCTP WHERE NUIMP = 500 AND CODPROD = 1001")), QStringLiteral("UN"));
  // The counter takes the typed number, although 41 had been reserved for this print.
  EXPECT_EQ(UltCod(), QStringLiteral("500"));

  // "&Não Salvar": nothing saved, the reserved number (501) given back;
  // the report prints.
  respostas.clear();
  paginas = 0;
  eng.Executa(true, *def, false, false, QString());
  EXPECT_EQ(paginas, 3);
  EXPECT_EQ(UltCod(), QStringLiteral("500"));
  // The 72 rows of print 500 and the single row entered for number 77.
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TGFCTP")), QStringLiteral("73"));
  EXPECT_FALSE(cabecalho.contains(QStringLiteral("Nro Impressão")));

  // A typed number becomes the counter when nobody took a number since the
  // reservation; no claim stays behind.
  respostas = {{300, QString()}};
  eng.Executa(true, *def, false, false, QString());
  // The typed number is lower than the reserved 501, and the counter still follows it down.
  EXPECT_EQ(UltCod(), QStringLiteral("300"));
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TGFCTP WHERE NUIMP = 300")), QStringLiteral("72"));
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM DVRESERVAIMP")), QStringLiteral("0"));
}

// Another workstation's print holds its number from the reservation on: the
// same number typed here is refused in the dialog, before anything prints,
// and a number given up goes back to the counter only when nobody took one
// since.
TEST_P(PaginasSalvas, NumeroDeOutraEstacaoRecusadoNoDialogo) {
  // A second data module connected with the same parameters plays the other workstation. Both see
  // one counter and one table of claims.
  TDmTSI outra;
  RegistraJanelasDmTSI(outra);
  outra.Conecta(fresh_->Params());
  TdmRelatImpressao engOutra(outra);
  // Takes 41 and moves the counter on. Nothing is saved under it, so from here on only the claim
  // shows that the number is in use.
  ASSERT_EQ(engOutra.ReservaProximoNumeroImpressao(), 41);

  TdmRelatImpressao eng(*dm);
  int paginas = 0;
  TdmRelatImpressao::Impressora = [&](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    paginas = rel::Motor(r).Imprime(d);
  };
  QStringList mensagens;
  TdmRelatImpressao::PerguntaNumeroImpressao = [&](TfrmNumeroDaImpressao& d) {
    // 41 is claimed, so this print is offered the next one.
    EXPECT_EQ(d.spiNuImp->value(), 42);
    d.spiNuImp->setValue(41);
    d.btnOKClick();
    mensagens << script.script.Last().text;
    EXPECT_NE(d.result(), QDialog::Accepted);
    d.spiNuImp->setValue(42);
    d.btnOKClick();
    return d.result();
  };
  auto def = Def(8001);
  eng.Executa(true, *def, false, false, QString());
  EXPECT_EQ(mensagens, QStringList{QStringLiteral("Número da Impressão já existe, não pode ser repetido!")});
  EXPECT_EQ(paginas, 3);
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TGFCTP WHERE NUIMP = 42")), QStringLiteral("72"));
  // No page was ever stored under 41, so the refusal above came from the claim and not from saved
  // rows.
  EXPECT_EQ(Escalar(QStringLiteral("SELECT COUNT(*) FROM TGFCTP WHERE NUIMP = 41")), QStringLiteral("0"));
  // The claim for 41 is still held by the other module.
  EXPECT_EQ(Escalar(QStringLiteral("SELECT NUIMP FROM DVRESERVAIMP")), QStringLiteral("41"));

  // "&Não Salvar" after the other workstation took a number: 43 stays taken.
  TdmRelatImpressao::PerguntaNumeroImpressao = [&](TfrmNumeroDaImpressao& d) {
    EXPECT_EQ(d.spiNuImp->value(), 43);
    // Taken while this dialog is open. When 43 is then declined the counter already stands at 44,
    // and setting it back would hand out 44 a second time.
    EXPECT_EQ(engOutra.ReservaProximoNumeroImpressao(), 44);
    return static_cast<int>(QDialog::Rejected);
  };
  eng.Executa(true, *def, false, false, QString());
  EXPECT_EQ(UltCod(), QStringLiteral("44"));
  // With nobody in between, the number goes back.
  TdmRelatImpressao::PerguntaNumeroImpressao = [&](TfrmNumeroDaImpressao& d) {
    EXPECT_EQ(d.spiNuImp->value(), 45);
    return static_cast<int>(QDialog::Rejected);
  };
  eng.Executa(true, *def, false, false, QString());
  EXPECT_EQ(UltCod(), QStringLiteral("44"));
}

TEST_P(PaginasSalvas, CamposExigidosAntesDeReservar) {
  TdmRelatImpressao eng(*dm);
  // Both hooks report a failure if reached, since the missing field has to be noticed before the
  // question and before the print.
  TdmRelatImpressao::Impressora = [](rel::Relatorio&) { ADD_FAILURE() << "printed"; };
  TdmRelatImpressao::PerguntaNumeroImpressao = [](TfrmNumeroDaImpressao&) {
    ADD_FAILURE() << "asked";
    return 0;
  };
  // Each case leaves out one of the three fields that saving needs and expects that field's own
  // message.
  const std::vector<std::pair<const char*, QString>> casos = {
      {"Cód. Local\r\nControle", QStringLiteral("A opção \"Salvar Página\" exige que o campo \"Código do Produto\" esteja escolhido.")},
      {"Cód. Prod.\r\nControle", QStringLiteral("A opção \"Salvar Página\" exige que o campo \"Local\" esteja escolhido.")},
      {"Cód. Prod.\r\nCód. Local", QStringLiteral("A opção \"Salvar Página\" exige que o campo \"Controle\" esteja escolhido.")},
  };
  for (const auto& [campos, msg] : casos) {
    // The order is cleared along with the change, as it names "Cód. Prod.", which the first case
    // no longer chooses.
    Exec(QStringLiteral("UPDATE TSIIMP SET ESCOLHIDOS = :E, ORDEM = NULL WHERE CODREL = 8001"),
         {{QStringLiteral("E"), {QString::fromUtf8(campos)}}});
    auto def = Def(8001);
    EXPECT_EQ(dvtest::MensagemDe([&] { eng.Executa(true, *def, false, false, QString()); }), msg);
  }
  // Still at the starting value, so none of the refused prints took a number.
  EXPECT_EQ(UltCod(), QStringLiteral("40"));
}

DV_DB_TEST_SUITE(PaginasSalvas);

}  // namespace relimp_test

#include "platform/report/LayoutTexto.h"

namespace relimp_test {

// A customised definition runs its stored layout, a document layout too; a
// design of another format naming the document root is refused.
TEST_P(RelatImpressaoFiltros, LayoutGuardadoOuModeloDeDocumento) {
  TdmRelatImpressao eng(*dm);
  rel::Relatorio gerado;
  auto def = Def(7001);
  eng.MontaNoComponente(*def, gerado, false);
  // The generated layout's text reads back into the same text.
  {
    // Writing, reading and writing again must give the same text. This comes first because the
    // rest of the test stores layouts in that form.
    rel::Relatorio relido;
    rel::CarregaLayout(relido, rel::EscreveLayout(gerado));
    EXPECT_EQ(rel::EscreveLayout(relido).toStdString(), rel::EscreveLayout(gerado).toStdString());
  }
  Exec(QStringLiteral("UPDATE TSIIMP SET PERSONALIZADO = 'S', GRAFIC = :G WHERE CODREL = 7001"),
       {{QStringLiteral("G"), {rel::EscreveLayout(gerado)}}});
  QString despejo;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    despejo = d.resultado;
  };
  // Opened again, since the row held in def was read before the layout was stored.
  def = Def(7001);
  eng.Executa(false, *def, false, false, QStringLiteral("Produtos por grupo"));
  EXPECT_EQ(Linhas(despejo, QStringLiteral("DetailBand1")).size(), 22);
  EXPECT_EQ(Linhas(despejo, QStringLiteral("Footer1")).filter(QStringLiteral("Registros impressos")).size(), 4);
  // The engine did not build these bands, so it has to find its footers and breaks in the layout
  // that was read and fill its own lists from them.
  EXPECT_EQ(eng.Rodapes[0]->nome, QStringLiteral("Footer0"));
  EXPECT_EQ(eng.Rodapes[1]->nome, QStringLiteral("Footer1"));
  EXPECT_EQ(eng.Quebras[1]->rodape, eng.Rodapes[1]);

  // A document layout runs over the report's query as "Campos", with the
  // document functions ahead of the general ones of the same name.
  RegistraServicoExtenso({[](const QString& v) { return QStringLiteral("VALOR ") + v; }, {}});
  rel::Relatorio doc;
  rel::TornaLayoutDeDocumento(doc);
  rel::Controle& e = doc.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("MasterData1"))
                         .Adiciona(rel::TipoControle::Expressao, QStringLiteral("Memo1"));
  // The negative value and the second argument show that the document version of the function ran:
  // the service is given the number without its sign and with two decimals, and the text is filled
  // up with # signs.
  e.expressao = QStringLiteral("EXTENSO(-1500, 10)");
  e.largura = 400;
  Exec(QStringLiteral("UPDATE TSIIMP SET GRAFIC = :G WHERE CODREL = 7001"), {{QStringLiteral("G"), {rel::EscreveLayout(doc)}}});
  def = Def(7001);
  despejo.clear();
  eng.Executa(false, *def, false, false, QStringLiteral("Produtos por grupo"));
  // The service is registered globally, so it is emptied before the checks, among them an ASSERT
  // that could leave the test early.
  RegistraServicoExtenso({});
  const QStringList linhas = Linhas(despejo, QStringLiteral("MasterData1"));
  ASSERT_FALSE(linhas.isEmpty()) << despejo.toStdString();
  EXPECT_TRUE(linhas.first().contains(QStringLiteral(";VALOR 1500,00 #####"))) << linhas.first().toStdString();
  EXPECT_EQ(linhas.filter(QStringLiteral(";VALOR 1500,00 #####")).size(), linhas.size());
  // One line for each row, which shows that the band ran over the report's own query.
  EXPECT_EQ(linhas.size(), eng.Query1->RecordCount());
  // A design that names the document root but is not a document layout is
  // still refused.
  Exec(QStringLiteral("UPDATE TSIIMP SET GRAFIC = :G WHERE CODREL = 7001"),
       {{QStringLiteral("G"), {QStringLiteral("\x01\x02TPF0\x0bTprReport\x09prReport1\x01")}}});
  def = Def(7001);
  // Emptied so that the last check proves nothing was printed after the refusal.
  despejo.clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { eng.Executa(false, *def, false, false, QStringLiteral("Produtos por grupo")); }),
            QStringLiteral("Layout de documentos não suportado neste relatório."));
  EXPECT_TRUE(despejo.isEmpty());
}


// A report query that fails runs once: the engine's message, then the
// database error raised to the caller, which shows it; the wait window shows
// nothing of its own.
TEST_P(RelatImpressaoFiltros, ConsultaQueFalhaRodaUmaVezESobeOErro) {
  Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                      "TAMANHO, ALINHAMENTO, TOTALIZA, MASCARA, EXPRESSAO, TABELAS) VALUES (91, 'FAMENG', 91, 1, 'N', "
                      "'Quebrado', 'S', 10, 0, 'N', '', 'PRO.COLUNA_QUE_NAO_EXISTE', 'TGFPRO PRO')"));
  Definicao(7003, QStringLiteral("Com erro"), QStringLiteral("D"), QStringLiteral("Produto\r\nQuebrado"), QString(),
            QString());
  TdmRelatImpressao::ExibePreview = [](rel::Relatorio&) { ADD_FAILURE() << "shown"; };
  TdmRelatImpressao eng(*dm);
  int aberturas = 0;
  // The handler already in place is kept and called from the new one, so counting does not change
  // how the query opens.
  const db::DataSetEvent antes = eng.Query1->BeforeOpen;
  eng.Query1->BeforeOpen = [&](db::DataSet& ds) {
    ++aberturas;
    if (antes) antes(ds);
  };
  const size_t mostradas = script.script.shown.size();
  auto def = Def(7003);
  const QString erro = dvtest::MensagemDe([&] { eng.Executa(false, *def, false, false, QString()); });
  // Compared without regard to case, because a database may repeat the column name in its own
  // spelling.
  EXPECT_TRUE(erro.contains(QStringLiteral("COLUNA_QUE_NAO_EXISTE"), Qt::CaseInsensitive)) << erro.toStdString();
  EXPECT_EQ(aberturas, 1);
  // Exactly one message more than before: neither the wait window nor a second attempt added
  // another.
  ASSERT_EQ(script.script.shown.size(), mostradas + 1);
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("ShowMessage"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Erro na execução da consulta."));
  EXPECT_FALSE(eng.Query1->Active());
}

// A layout file saved by the layout editor runs through the engine with an
// accented label: the file is written in the program's code page, and a file
// an earlier version wrote in UTF-8 still reads.
TEST_P(RelatImpressaoFiltros, ArquivoDeLayoutAcentuadoDoEditorImprime) {
  Exec(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, CODCAMPO, CODCAMPOPAI, SOHIERARQUIA, DESCRICAO, TIPO, "
                      "TAMANHO, ALINHAMENTO, TOTALIZA, MASCARA, EXPRESSAO, TABELAS) VALUES (90, 'FAMENG', 90, 1, 'N', "
                      ":D, 'S', 20, 0, 'N', '', 'PRO.DESCRPROD', 'TGFPRO PRO')"),
       {{QStringLiteral("D"), {QStringLiteral("Descrição")}}});
  Definicao(7002, QStringLiteral("Produtos acentuados"), QStringLiteral("D"), QStringLiteral("Descrição\r\nCód. Prod."),
            QStringLiteral("Cód. Prod."), QString());
  TdmRelatImpressao eng(*dm);
  auto def = Def(7002);
  rel::Relatorio gerado;
  eng.MontaNoComponente(*def, gerado, false);
  const QString texto = rel::EscreveLayout(gerado);
  // Makes sure the accented label is in the layout at all; without it the byte checks further down
  // would say nothing.
  ASSERT_TRUE(texto.contains(QStringLiteral("Descrição"))) << texto.toStdString();

  // Saved by the editor as a layout file.
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("acentos.QR"));
  // Has no SQL and is never opened. The editor does nothing without a dataset, even for files, so
  // it is given one only for that.
  db::Query layouts(nullptr, &dm->dba);
  TQRTovrelaEditor editor;
  editor.DataSet = &layouts;
  // DefineRelatorio takes ownership, so the editor gets its own copy, made by reading the text
  // back.
  auto copia = std::make_unique<rel::Relatorio>();
  rel::CarregaLayout(*copia, texto);
  editor.DefineRelatorio(std::move(copia));
  editor.SalvaRelatorio(arquivo);
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  // In the single-byte code page ç and ã are the bytes E7 and E3; UTF-8 would use two bytes for
  // each, beginning with C3 A7 for ç.
  EXPECT_TRUE(bytes.contains(QByteArray("Descri\xE7\xE3o"))) << bytes.constData();
  EXPECT_FALSE(bytes.contains(QByteArray("Descri\xC3\xA7")));

  // The row has no layout of its own, so what prints has to come from the file named in the call.
  Exec(QStringLiteral("UPDATE TSIIMP SET PERSONALIZADO = 'S' WHERE CODREL = 7002"));
  QString despejo;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    despejo = d.resultado;
  };
  // Runs the definition with the given file as its layout and returns the column titles. The dump
  // is emptied first, so a run that prints nothing cannot pass on the previous result.
  const auto roda = [&](const QString& nome) {
    despejo.clear();
    def = Def(7002);
    eng.Executa(false, *def, false, false, nome);
    QStringList titulos;
    for (const QString& l : Linhas(despejo, QStringLiteral("ColumnHeaderBand1"))) titulos << l.section(QLatin1Char(';'), 4);
    return titulos;
  };
  const QStringList esperados{QStringLiteral("Descrição"), QStringLiteral("Cód. Prod.")};
  EXPECT_EQ(roda(arquivo), esperados);
  EXPECT_EQ(Linhas(despejo, QStringLiteral("DetailBand1")).filter(QStringLiteral(";PROD 11")).size(), 1)
      << despejo.toStdString();

  // The same layout written in UTF-8 by an earlier version.
  const QString antigo = pasta.filePath(QStringLiteral("antigo.QR"));
  QFile u(antigo);
  ASSERT_TRUE(u.open(QIODevice::WriteOnly));
  // Writes the same text by hand in the older encoding, so both files must give the same titles.
  u.write(texto.toUtf8());
  u.close();
  EXPECT_EQ(roda(antigo), esperados);
  // The editor reads both.
  for (const QString& nome : {arquivo, antigo}) {
    // A new editor for each file, so the second reading cannot pass on what the first one loaded.
    TQRTovrelaEditor leitor;
    leitor.DataSet = &layouts;
    leitor.CarregaRelatorio(nome);
    EXPECT_EQ(rel::EscreveLayout(leitor.Relatorio()), texto) << nome.toStdString();
  }
}

// The logo of a stored layout: the page header's picture takes the logo
// file; a header without a picture asks first; no logo removes the picture.
TEST_P(RelatImpressaoFiltros, LogomarcaDoLayoutGuardado) {
  QTemporaryDir pasta;
  const QString logo = pasta.filePath(QStringLiteral("logo.png"));
  QImage(10, 10, QImage::Format_RGB32).save(logo);
  // Has a detail band and no page header, so at first there is no place for a logo and the engine
  // has to ask.
  rel::Relatorio guardado;
  guardado.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("DetailBand1"))
      .Adiciona(rel::TipoControle::Rotulo, QStringLiteral("QRLabel1"))
      .texto = QStringLiteral("x");
  Exec(QStringLiteral("UPDATE TSIIMP SET PERSONALIZADO = 'S', GRAFIC = :G WHERE CODREL = 7001"),
       {{QStringLiteral("G"), {rel::EscreveLayout(guardado)}}});
  TdmRelatImpressao::ExibePreview = [](rel::Relatorio&) {};
  TdmRelatImpressao eng(*dm);
  // Stores the parameters, opens the definition again and runs it, then returns the page header
  // and the first picture in it, null where there is none. Both point into the engine's current
  // report, so they are checked before the next run.
  const auto roda = [&](const QString& paramsGen) {
    Exec(QStringLiteral("UPDATE TSIIMP SET PARAMSGEN = :P WHERE CODREL = 7001"), {{QStringLiteral("P"), {paramsGen}}});
    auto def = Def(7001);
    eng.Executa(false, *def, false, false, QStringLiteral("Produtos por grupo"));
    rel::Banda* cab = eng.Relatorio()->Primeira(rel::TipoBanda::CabecalhoPagina);
    rel::Controle* figura = nullptr;
    if (cab)
      for (auto& c : cab->controles)
        if (c->tipo == rel::TipoControle::FiguraArquivo && !figura) figura = c.get();
    return std::make_pair(cab, figura);
  };
  const QString comLogo = QStringLiteral("ImprimirLogomarca=S\r\nPathLogomarca=%1\r\nLarguraLogomarca=60\r\n"
                                         "AlturaLogomarca=40\r\nAmpliadoLogomarca=S").arg(logo);
  // Declining leaves the layout without a picture. The answer is queued before the run because the
  // question comes up inside Executa.
  script.script.Push(ui::mrNo);
  auto [cab, figura] = roda(comLogo);
  EXPECT_EQ(figura, nullptr);
  script.script.Push(ui::mrYes);
  std::tie(cab, figura) = roda(comLogo);
  ASSERT_TRUE(figura);
  // The new header must be the first band, ahead of the detail that was already there.
  EXPECT_EQ(eng.Relatorio()->bandas.front().get(), cab);
  // A logo height of 40 gives a band of 42.
  EXPECT_EQ(cab->altura, 42);
  EXPECT_EQ(figura->largura, 60);
  EXPECT_EQ(figura->arquivo, logo);
  EXPECT_TRUE(figura->esticado);
  // A missing file is skipped without a question.
  std::tie(cab, figura) = roda(QStringLiteral("ImprimirLogomarca=S\r\nPathLogomarca=") + pasta.filePath(QStringLiteral("nao.png")));
  EXPECT_EQ(figura, nullptr);

  // Stored with a picture in the header: it takes the logo; without the
  // logo it is removed.
  rel::Banda& c = guardado.Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("PageHeaderBand1"));
  // Now there is a picture to use, so no answer is queued for the runs below and none may be asked
  // for.
  c.Adiciona(rel::TipoControle::FiguraArquivo, QStringLiteral("QRImage1"));
  Exec(QStringLiteral("UPDATE TSIIMP SET GRAFIC = :G WHERE CODREL = 7001"),
       {{QStringLiteral("G"), {rel::EscreveLayout(guardado)}}});
  std::tie(cab, figura) = roda(comLogo);
  ASSERT_TRUE(figura);
  // The name shows that the stored picture was reused and no second one was added.
  EXPECT_EQ(figura->nome, QStringLiteral("QRImage1"));
  EXPECT_EQ(figura->altura, 42);
  std::tie(cab, figura) = roda(QStringLiteral("ImprimirLogomarca=N"));
  // Only the picture goes; the header band itself stays in the report.
  ASSERT_TRUE(cab);
  EXPECT_EQ(figura, nullptr);
  // Both queued answers were used, so the question came up in the first two runs.
  EXPECT_TRUE(script.script.answers.empty());
}

}  // namespace relimp_test
