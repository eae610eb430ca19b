// Label models, the label dialogs of note items and of stock, and the EAN-13
// text of label layouts, on both engines; printed labels are read from the
// report layer's dump.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <map>

#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/fTovrEtiqueta.h"
#include "base/report/frmEtiquetaSelPro.h"
#include "base/report/frmEtiquetasPro.h"
#include "base/report/funcoesEtiqueta.h"
#include "base/report/designer.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmImpressora.h"
#include "platform/db/MemoryTable.h"
#include "platform/expr/Avaliador.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace etiquetas_test {

// The commercial module: prices by table version and product, the cost
// settings as set, alternative units read from TGFVOA.
class DmEstEtiquetas : public TDmEst {
 public:
  using TDmEst::TDmEst;
  // Keyed by price table version and product. The map is static because the instances that read it
  // are created by the factory given to RegistroDmEst, where a test has no handle on them;
  // LabelsE2E::SetUp empties it before each test.
  static std::map<std::pair<int, int>, double>& Precos() {
    static std::map<std::pair<int, int>, double> p;
    return p;
  }
  // Copied into ParamCusto when CarregarParamCusto runs, so a change made after that call is not
  // seen until the next one.
  static TParamCusto& Parametros() {
    static TParamCusto p;
    return p;
  }
  // The control, date and last argument play no part. The lookup uses operator[], so a pair that
  // was not seeded is added and priced 0 instead of failing.
  double ObtemPreco(int nuTab, int codProd, const QString&, TDateTime, int) override {
    return Precos()[{nuTab, codProd}];
  }
  // Shares the map with ObtemPreco under version 0. The fixtures seed version 5, so this answers 0
  // unless a test adds a {0, product} entry.
  double PrecoTabelaPadrao(int codProd, int, const QString&, const QString&, TDateTime) override {
    return Precos()[{0, codProd}];
  }
  void CarregarParamCusto() override { ParamCusto = Parametros(); }
  // Accepts the row of the given control or the general row stored under a single blank. The
  // descending order puts a control such as 'L77' before ' ', so the first row read is the
  // specific one when both exist. The result is both returned and left in UnidadeAlternativaAtual.
  std::optional<TUnidadeAlternativa> LocalizaVolumeAlternativo(int codProd, const QString& codVol,
                                                               const QString& controle) override {
    db::Query q(nullptr, &DmTSI().dba);
    q.SQL << QStringLiteral("SELECT QUANTIDADE, DIVIDEMULTIPLICA, MULTIPVLR, CODBARRA, CONTROLE FROM TGFVOA")
          << QStringLiteral("WHERE CODPROD = :P AND CODVOL = :V AND ATIVO = 'S' AND (CONTROLE = :C OR CONTROLE = ' ')")
          << QStringLiteral("ORDER BY CONTROLE DESC");
    q.ParamByName(QStringLiteral("P")).SetAsInteger(codProd);
    q.ParamByName(QStringLiteral("V")).SetAsString(codVol);
    // The general rows store a blank, not an empty text, so an empty control is searched as ' '.
    q.ParamByName(QStringLiteral("C")).SetAsString(controle.isEmpty() ? QStringLiteral(" ") : controle);
    q.Open();
    // Cleared before the end-of-data check, so a failed search does not leave the unit of the
    // previous product in place.
    UnidadeAlternativaAtual.reset();
    if (q.Eof()) return std::nullopt;
    UnidadeAlternativaAtual = TUnidadeAlternativa{q.FieldByName(QStringLiteral("QUANTIDADE")).AsFloat(),
                                                  q.FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString(),
                                                  q.FieldByName(QStringLiteral("MULTIPVLR")).AsFloat(),
                                                  q.FieldByName(QStringLiteral("CODBARRA")).AsString(),
                                                  q.FieldByName(QStringLiteral("CONTROLE")).AsString()};
    return UnidadeAlternativaAtual;
  }
};

// A label layout: one detail band "Detalhes" over "Campos" whose controls
// print the given fields from left to right.
QString LayoutEtiqueta(const QStringList& campos, const QString& expressao = QString()) {
  // Builds the report in memory and returns its text form, the same form that Modelo stores in the
  // GRAFIC column. The order of the field list decides the order in which Etiquetas later returns
  // the texts.
  rel::Relatorio r;
  r.nomeDados = QStringLiteral("Campos");
  rel::Banda& b = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhes"));
  b.altura = 40;
  // Controls start 100 apart and are 90 wide: the first field is at 0, the second at 100, the
  // third at 200. Distinct, rising positions are what lets Etiquetas put the texts back in this
  // order.
  int x = 0;
  for (const QString& c : campos) {
    rel::Controle& t = b.Adiciona(rel::TipoControle::TextoDados, QStringLiteral("txt") + c);
    t.conjunto = QStringLiteral("Campos");
    t.campo = c;
    t.esquerda = x;
    t.largura = 90;
    // Matches by prefix, so any field whose name begins with PRECO prints with two decimals; the
    // tests expect the decimal comma, as in "39,96".
    if (c.startsWith(QStringLiteral("PRECO"))) t.mascara = QStringLiteral("0.00");
    x += 100;
  }
  // The expression goes after the last field, so its text is the last one of the label: with five
  // fields it starts at 500.
  if (!expressao.isEmpty()) {
    rel::Controle& e = b.Adiciona(rel::TipoControle::Expressao, QStringLiteral("exp"));
    e.expressao = expressao;
    e.esquerda = x;
    e.largura = 200;
  }
  return rel::EscreveLayout(r);
}

// The labels of a dump: one list of texts (left to right) per printed band.
QList<QStringList> Etiquetas(const QString& despejo) {
  // Reads the dump line by line, fields separated by semicolons. Field 1 is the band name, field 2
  // the number that orders the texts, and the text starts at field 4; fields 0 and 3 together tell
  // one printed band from the next. The lines of one band must be adjacent, because a label is
  // closed as soon as that pair changes.
  QList<QStringList> etiquetas;
  QString chave;
  QList<QPair<int, QString>> atual;
  // Closes the label being collected. It does nothing while no text is held, so the first change
  // of key, from the empty one, does not add an empty label.
  auto fecha = [&] {
    if (atual.isEmpty()) return;
    std::sort(atual.begin(), atual.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList textos;
    for (const auto& p : atual) textos << p.second;
    etiquetas << textos;
    atual.clear();
  };
  for (const QString& linha : despejo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList p = linha.split(QLatin1Char(';'));
    // The size is tested first, since the fields up to index 4 are read afterwards without another
    // check.
    if (p.size() < 5 || p[1] != QStringLiteral("Detalhes")) continue;
    const QString k = p[0] + QLatin1Char('/') + p[3];
    if (k != chave) fecha();
    chave = k;
    // A text may itself contain semicolons; joining everything from field 4 on restores what the
    // split took apart.
    atual << qMakePair(p[2].toInt(), p.mid(4).join(QLatin1Char(';')));
  }
  // No key change follows the last band, so it has to be closed here or the last label would be
  // lost.
  fecha();
  return etiquetas;
}

// Common ground of the label tests. It installs DmEstEtiquetas as the commercial module, diverts
// the two output hooks of TdmRelatImpressao into strings and seeds companies, units, products, a
// price table and its prices. Derived fixtures call this SetUp first and then add their own stock,
// notes and models; on the way out they drop their dialogs before calling this TearDown.
class LabelsE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    DmEstEtiquetas::Precos().clear();
    DmEstEtiquetas::Parametros() = TParamCusto{};
    // The registry receives a factory, not an object. What the factory creates is parented to the
    // application object, which deletes it at the latest when it is destroyed itself.
    RegistroDmEst::Registra([] { return new DmEstEtiquetas(QCoreApplication::instance()); });
    // The hooks are static and outlive the fixture, so the previous ones are kept for TearDown.
    antesImpressora = TdmRelatImpressao::Impressora;
    antesPreview = TdmRelatImpressao::ExibePreview;
    // Runs the real report engine but renders to a text dump. The dump is appended, so a test that
    // prints more than once clears impresso between runs.
    TdmRelatImpressao::Impressora = [this](rel::Relatorio& r) {
      rel::SaidaDespejo d;
      rel::Motor(r).Imprime(d);
      impresso += d.resultado;
    };
    // Previews go to a string of their own, which lets a test tell which of the two routes a
    // dialog took.
    TdmRelatImpressao::ExibePreview = [this](rel::Relatorio& r) {
      rel::SaidaDespejo d;
      rel::Motor(r).Imprime(d);
      previa += d.resultado;
    };
    // Removes companies 1 and 2 if they are already present, so that the inserts below cannot
    // collide with them and the names are the ones the tests expect.
    Exec("DELETE FROM TSIEMP WHERE CODEMP IN (1, 2)");
    Exec("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, NOMEFANTASIA, RAZAOABREV) VALUES (1, 'MATRIZ LTDA', 'MATRIZ', 'MTZ')");
    Exec("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, NOMEFANTASIA, RAZAOABREV) VALUES (2, 'FILIAL LTDA', 'FILIAL', 'FIL')");
    Exec("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('UN', 'UNIDADE')");
    Exec("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('CX', 'CAIXA')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, REFERENCIA, MARCA) VALUES (10, 'PARAFUSO', 'UN', 'P-10', 'ACME')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, REFERENCIA, MARCA) VALUES (11, 'PORCA', 'UN', 'P-11', 'ACME')");
    // The box unit of product 10: quantity 12 with 'M', and a price factor of 1.1. Product 11 has
    // no alternative unit, which covers the cases where none is found.
    Exec("INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA, MULTIPVLR, CODBARRA, ATIVO) "
         "VALUES (10, 'CX', ' ', 12, 'M', 1.1, '7891234567895', 'S')");
    Exec("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (1, 'DEPOSITO')");
    // Table code 3 has version 5. The dialogs are given the code, while the prices below are keyed
    // by the version, so a price of 3.33 also proves that the code was resolved to its version.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (5, 3, :D)"),
                    {{QStringLiteral("D"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::Date}}});
    DmEstEtiquetas::Precos()[{5, 10}] = 3.33;
    DmEstEtiquetas::Precos()[{5, 11}] = 1.00;
  }
  // The hooks installed by SetUp capture this fixture, so they must be replaced before it goes
  // away. The factory is emptied for the same reason of not leaking into other tests.
  void TearDown() override {
    TdmRelatImpressao::Impressora = antesImpressora;
    TdmRelatImpressao::ExibePreview = antesPreview;
    RegistroDmEst::Registra({});
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  // Stores a graphic model for company 1, named after its code, for example "ETIQUETA 900". The
  // type decides which window lists it. A test that needs a character model updates PARAMSGEN
  // afterwards.
  void Modelo(const char* tipo, int codRel, const QString& layout) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, PARAMSGEN, GRAFIC) "
                                   "VALUES (:T, 1, :C, :N, 'TipoImpressao=0', :G)"),
                    {{QStringLiteral("T"), {QString::fromLatin1(tipo)}},
                     {QStringLiteral("C"), {codRel}},
                     {QStringLiteral("N"), {QStringLiteral("ETIQUETA %1").arg(codRel)}},
                     {QStringLiteral("G"), {layout}}});
  }
  std::function<void(rel::Relatorio&)> antesImpressora, antesPreview;
  QString impresso, previa;
};

// ---- EAN-13 ---------------------------------------------------------------------------------------

TEST(Ean13LabelsE2E, TextoDaFontePelaParidadeDoPrimeiroDigito) {
  struct Caso {
    const char* codigo;
    const char* texto;
  };
  // The check digit follows from weights 1 and 3 taken in turn: for 789123456789 the sums are 36
  // and 33, and 36 + 3 × 33 = 135 needs 5 to reach 140. The same digits ending in 4 therefore give
  // an empty text, as do a wrong length and a letter.
  const Caso casos[] = {
      {"7891234567895", "*!8J1C3E-fghijf!"},  // 7: A B A B A B
      {"0012345678905", "#!012345-ghijaf!"},  // 0: every digit in set A
      {"5901234123457", "(!9AB23E-bcdefh!"},  // 5: A B B A A B
      {"789123456789", ""},                   // twelve digits
      {"7891234567894", ""},                  // wrong check digit
      {"78912345678955", ""},                 // fourteen digits
      {"789123456789A", ""},                  // not a digit
      {"", ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(TextoEAN13(QLatin1String(c.codigo)), QLatin1String(c.texto)) << c.codigo;

  // In layouts: EAN13 and PDES are functions of the expressions.
  RegistraFuncoesEtiqueta();
  // Names are found regardless of case, and a code that is too short yields an empty text inside
  // an expression too, not an evaluation error. For PDES only the registration is checked.
  expr::Avaliador a;
  EXPECT_EQ(a.Avalia(QStringLiteral("EAN13('7891234567895')")).texto, QStringLiteral("*!8J1C3E-fghijf!"));
  EXPECT_EQ(a.Avalia(QStringLiteral("ean13('123')")).texto, QString());
  ASSERT_NE(expr::Funcao(QStringLiteral("PDES")), nullptr);
}

// ---- product labels from stock -------------------------------------------------------------------

class EstoqueLabelsE2E : public LabelsE2E {
 protected:
  // Product 10 has stock in both companies, with different bar codes and quantities, so a label
  // shows which stock row it was made from. The two queries stand for those of the calling window
  // and stay open for the dialog to read.
  void SetUp() override {
    LabelsE2E::SetUp();
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA, ESTOQUE, CODPARC) "
         "VALUES (1, 10, 1, ' ', '111', 24, 0)");
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA, ESTOQUE, CODPARC) "
         "VALUES (2, 10, 1, ' ', '222', 36, 0)");
    // The expected lists in the tests depend on this order: product, company, sequence, number of
    // labels, price, and finally the bar code text of the alternative unit.
    Modelo("ETQPRODUT", 900,
           LayoutEtiqueta({QStringLiteral("CODPROD"), QStringLiteral("CODEMP"), QStringLiteral("SEQUENCIAL"),
                           QStringLiteral("QTDETIQUETAS"), QStringLiteral("PRECO")},
                          QStringLiteral("EAN13(Campos.CODBARRAVOA)")));
    produtos = std::make_unique<db::Query>(nullptr, &dm->dba);
    produtos->SQL << QStringLiteral("SELECT CODPROD, DESCRPROD, COMPLDESC, CODVOL, REFFORN, REFERENCIA, LOCALIZACAO, "
                                    "MARCA FROM TGFPRO ORDER BY CODPROD");
    produtos->Open();
    estoque = std::make_unique<db::Query>(nullptr, &dm->dba);
    // CODPROD is a parameter, so the same query can serve other products; when all products are
    // printed, product 11 must not inherit the stock of product 10. The order by company makes
    // company 1 the first row.
    estoque->SQL << QStringLiteral("SELECT EST.CODEMP, EST.CODLOCAL, LOC.DESCRLOCAL AS NOMELOCAL, EST.CONTROLE,")
                 << QStringLiteral("  EST.CODBARRA, EST.ESTOQUE, EST.CODPARC, PAR.NOMEPARC, EST.DTVAL")
                 << QStringLiteral("FROM TGFEST EST") << QStringLiteral("LEFT JOIN TGFLOC LOC ON LOC.CODLOCAL = EST.CODLOCAL")
                 << QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = EST.CODPARC")
                 << QStringLiteral("WHERE EST.CODPROD = :CODPROD") << QStringLiteral("ORDER BY EST.CODEMP");
    estoque->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(10);
    estoque->Open();
  }
  // The dialog works on the two queries by reference, so it goes first; the queries go before the
  // base class takes down the database they use.
  void TearDown() override {
    dialogo.reset();
    estoque.reset();
    produtos.reset();
    LabelsE2E::TearDown();
  }
  // Gives a fresh dialog loaded with the queries and set to model 900. The assignment destroys the
  // previous dialog before the new one receives the queries, so a reference returned by an earlier
  // call must not be used any more.
  TfrmEtiquetasPro& Dialogo() {
    dialogo = std::make_unique<TfrmEtiquetasPro>();
    dialogo->CarregaProdutos(*produtos, *estoque);
    dialogo->pesModelo->setText(QStringLiteral("900"));
    return *dialogo;
  }
  // Declared before the dialog, so that even without TearDown the members are destroyed in the
  // safe order, dialog first.
  std::unique_ptr<db::Query> produtos, estoque;
  std::unique_ptr<TfrmEtiquetasPro> dialogo;
};

// 24 units in boxes of 12, counted from the stock: two labels priced per box;
// with MULTVLRPRC the unit price is first multiplied by MULTIPVLR, each step
// rounded (3.33 × 1.1 = 3.663 → 3.66, × 12 = 43.92; never 43.96).
TEST_P(EstoqueLabelsE2E, CaixaDeDozeContadaPeloEstoque) {
  struct Caso {
    bool multiplica;
    const char* preco;
  };
  // Without the factor: 3.33 × 12 = 39.96. With it, rounding once at the end would give 3.33 × 1.1
  // × 12 = 43.956, that is 43.96, so 43.92 proves the rounding in between.
  for (const Caso c : {Caso{false, "39,96"}, Caso{true, "43,92"}}) {
    SCOPED_TRACE(c.multiplica);
    // Both cases run on one database, so the parameter is removed first and the first case sees it
    // absent.
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'MULTVLRPRC'"));
    if (c.multiplica)
      Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('MULTVLRPRC', 0, 'L', 'S')");
    // The print hook appends; without this the second case would also find the two labels of the
    // first.
    impresso.clear();
    TfrmEtiquetasPro& d = Dialogo();
    d.pesTabPrec->setText(QStringLiteral("3"));
    d.pesUnidade->setText(QStringLiteral("CX"));
    // The count comes from a single stock row, that of company 1: 24 / 12 = 2 labels. Both
    // companies together hold 60 units and would give 5.
    d.chkQtdEstoque->setChecked(true);
    // The argument chooses the route: false prints, true previews.
    d.btnOKClick(false);
    const QList<QStringList> e = Etiquetas(impresso);
    ASSERT_EQ(e.size(), 2) << impresso.toStdString();
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(e[i], (QStringList{QStringLiteral("10"), QStringLiteral("1"), QString::number(i + 1),
                                   QStringLiteral("2"), QLatin1String(c.preco), QStringLiteral("*!8J1C3E-fghijf!")}));
    EXPECT_EQ(d.TabDados->FieldByName(QStringLiteral("CODVOL")).AsString(), QStringLiteral("CX"));
  }
}

// Each block opens its own dialog, but the database is shared. The block that sets the stock to 0
// changes it for good, so those that expect bar codes and quantities from the stock come before
// it.
TEST_P(EstoqueLabelsE2E, EscolhasDoDialogo) {
  // Every stock row of company 2 only, the dialog's quantity each; a typed
  // lot replaces the stock's; no price table: no price, no conversion.
  {
    TfrmEtiquetasPro& d = Dialogo();
    d.spiQtd->setValue(3);
    d.chkTodosEstoque->setChecked(true);
    // Of the two stock rows of product 10 the company filter leaves one, so three labels per row
    // make the three records checked below.
    d.pesEmpresa->setText(QStringLiteral("2"));
    d.ediControle->setText(QStringLiteral("L77"));
    d.pesUnidade->setText(QStringLiteral("CX"));
    d.PreparaDados();
    db::MemoryTable& t = *d.TabDados;
    ASSERT_EQ(t.RecordCount(), 3);
    for (t.First(); !t.Eof(); t.Next()) {
      EXPECT_EQ(t.FieldByName(QStringLiteral("CODEMP")).AsInteger(), 2);
      EXPECT_EQ(t.FieldByName(QStringLiteral("EMP_NOMEFANTASIA")).AsString(), QStringLiteral("FILIAL"));
      EXPECT_EQ(t.FieldByName(QStringLiteral("CODBARRAEST")).AsString(), QStringLiteral("222"));
      EXPECT_EQ(t.FieldByName(QStringLiteral("CONTROLE")).AsString(), QStringLiteral("L77"));
      EXPECT_EQ(t.FieldByName(QStringLiteral("PRECO")).AsFloat(), 0);
      // The box unit is registered under the blank control, which the lookup accepts next to any
      // other, so its bar code is found despite the typed lot.
      EXPECT_EQ(t.FieldByName(QStringLiteral("CODBARRAVOA")).AsString(), QStringLiteral("7891234567895"));
    }
  }
  // All products, the dialog's quantity each (product 11 has no stock row:
  // a label without stock data); the list keeps its place.
  {
    TfrmEtiquetasPro& d = Dialogo();
    // Leaves the cursor on product 11. Preparing all products has to walk the list, and the check
    // at the end of the block shows that the cursor was put back.
    produtos->Last();
    d.chkTodosProdutos->setChecked(true);
    d.spiQtd->setValue(1);
    d.pesTabPrec->setText(QStringLiteral("3"));
    d.PreparaDados();
    db::MemoryTable& t = *d.TabDados;
    ASSERT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRECO")).AsFloat(), 3.33);
    // One label per product, although product 10 has two stock rows: the data come from the first
    // row, company 1.
    EXPECT_EQ(t.FieldByName(QStringLiteral("CODBARRAEST")).AsString(), QStringLiteral("111"));
    t.Next();
    EXPECT_EQ(t.FieldByName(QStringLiteral("CODPROD")).AsInteger(), 11);
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRECO")).AsFloat(), 1.0);
    EXPECT_TRUE(t.FieldByName(QStringLiteral("CODBARRAEST")).AsString().isEmpty());
    EXPECT_EQ(produtos->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 11);
  }
  // A stock of 0 counted from the stock prints nothing.
  {
    Exec("UPDATE TGFEST SET ESTOQUE = 0");
    // An open query still holds the rows read before the update; closing it makes the next dialog
    // read the new quantities.
    estoque->Close();
    TfrmEtiquetasPro& d = Dialogo();
    d.chkQtdEstoque->setChecked(true);
    d.PreparaDados();
    EXPECT_EQ(d.TabDados->RecordCount(), 0);
  }
  // A price table outside the list; a model code of 0.
  {
    TfrmEtiquetasPro& d = Dialogo();
    d.pesTabPrec->setText(QStringLiteral("8"));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(true); }), QStringLiteral("Informe uma Tabela de Preço válida."));
    // The price table is checked before the model, so it must be cleared for the model message to
    // be reached. An empty table is accepted. "abc" is not a number and counts as code 0.
    d.pesTabPrec->clear();
    d.pesModelo->setText(QStringLiteral("abc"));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(true); }), QStringLiteral("Informe um modelo válido!"));
  }
}

// The stock query goes back to its caller as it came.
TEST_P(EstoqueLabelsE2E, ConsultaDoEstoqueDevolvida) {
  // Copied before the dialog gets the query. The text is then changed while the dialog has it, so
  // equality at the end shows a real restoration and not just a query that was left alone.
  const QStringList sql = estoque->SQL;
  TfrmEtiquetasPro& d = Dialogo();
  estoque->SQL << QStringLiteral("AND 1 = 1");
  d.LiberaDados();
  EXPECT_EQ(estoque->SQL, sql);
  // The caller gets the query back closed and has to open it again before reading.
  EXPECT_FALSE(estoque->Active());
}

DV_DB_TEST_SUITE(EstoqueLabelsE2E);

// ---- labels of note items -------------------------------------------------------------------------------

class NotasLabelsE2E : public LabelsE2E {
 protected:
  // Note 100 belongs to company 1 and is negotiated with company 2, which fills the "DEST" fields.
  // It has 2 boxes of product 10 and 2.6 units of product 11: one item with an alternative unit
  // and one whose quantity needs rounding.
  void SetUp() override {
    LabelsE2E::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (7, 'CLIENTE SETE')");
    // Sets the number of decimals of the product's quantities, on which the 0.17 expected in
    // DadosDaEtiqueta depends.
    Exec("UPDATE TGFPRO SET DECQTD = 2 WHERE CODPROD = 10");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, NUMNOTA, CODPARC, CODEMPNEGOC) "
         "VALUES (100, 1, 1, '2024-01-01 00:00:00', 555, 7, 2)");
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT, "
         "CODVOL) VALUES (100, 1, 1, 10, 1, ' ', 2, 1, 2, 'CX')");
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT, "
         "CODVOL) VALUES (100, 2, 1, 11, 1, ' ', 2.6, 1, 2, 'UN')");
    // Different bar codes for the two companies, so that the origin and the destination code of a
    // label cannot be confused.
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA, ESTOQUE) VALUES (1, 10, 1, ' ', '111', 5)");
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODBARRA, ESTOQUE) VALUES (2, 10, 1, ' ', '222', 5)");
    Modelo("ETQSELPRO", 901,
           LayoutEtiqueta({QStringLiteral("CODPROD"), QStringLiteral("SEQUENCIAL"), QStringLiteral("QTDETIQUETAS")}));
    dialogo = std::make_unique<TfrmEtiquetaSelPro>();
    // The notes are passed as a parenthesised list, even when there is just one.
    dialogo->CarregaNotas(QStringLiteral("(100)"));
    dialogo->pesModelo->setText(QStringLiteral("901"));
  }
  void TearDown() override {
    dialogo.reset();
    LabelsE2E::TearDown();
  }
  // Types into the "QTDIMP" column as a user would in the grid. A failed ASSERT leaves only this
  // helper: the test goes on, with the failure already recorded.
  void DigitaQtd(int codProd, int qtd) {
    db::DataSet& q = *dialogo->queTGFITE;
    ASSERT_TRUE(q.Locate(QStringLiteral("CODPROD"), {codProd}));
    q.Edit();
    q.FieldByName(QStringLiteral("QTDIMP")).SetAsInteger(qtd);
    q.Post();
  }
  // Labels printed per product, from the dump.
  std::map<QString, int> PorProduto(const QString& despejo) {
    std::map<QString, int> n;
    // The first text of a label is the product code because CODPROD is the first field of model
    // 901; a different field order would break this count.
    for (const QStringList& e : Etiquetas(despejo)) ++n[e.value(0)];
    return n;
  }
  std::unique_ptr<TfrmEtiquetaSelPro> dialogo;
};

TEST_P(NotasLabelsE2E, QuantidadeDigitadaNegociadaOuDoDialogo) {
  struct Caso {
    int qtd10, qtd11;
    bool negociada;
    int esperado10, esperado11;
  };
  // "Qtd.Imprimir" wins when at least 1; otherwise the negotiated quantity
  // rounded (2.6 → 3) when the box is ticked, else the dialog's quantity.
  const Caso casos[] = {{5, 0, false, 5, 2}, {5, 0, true, 5, 3}, {0, -1, false, 2, 2}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.qtd10 << "/" << c.qtd11 << "/" << c.negociada);
    // Loading the note again gives the items a fresh start, so quantities typed in the previous
    // case do not carry over.
    dialogo->CarregaNotas(QStringLiteral("(100)"));
    DigitaQtd(10, c.qtd10);
    DigitaQtd(11, c.qtd11);
    dialogo->chkQtdNeg->setChecked(c.negociada);
    dialogo->spiQtd->setValue(2);
    impresso.clear();
    dialogo->btnOKClick(false);
    auto n = PorProduto(impresso);
    // A product without labels is absent from the map and reads as 0, so it shows up as a wrong
    // count.
    EXPECT_EQ(n[QStringLiteral("10")], c.esperado10);
    EXPECT_EQ(n[QStringLiteral("11")], c.esperado11);
  }
}

TEST_P(NotasLabelsE2E, DadosDaEtiqueta) {
  dialogo->chkQtdNeg->setChecked(false);
  dialogo->spiQtd->setValue(1);
  dialogo->PreparaDados();
  // This reference is used again after the second PreparaDados, so the dialog must refill the same
  // table object and not replace it.
  db::MemoryTable& t = *dialogo->TabDados;
  ASSERT_EQ(t.RecordCount(), 2);
  ASSERT_TRUE(t.Locate(QStringLiteral("CODPROD"), {10}));
  EXPECT_EQ(t.FieldByName(QStringLiteral("NUMNOTA")).AsInteger(), 555);
  EXPECT_EQ(t.FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("CLIENTE SETE"));
  EXPECT_EQ(t.FieldByName(QStringLiteral("CODBARRA")).AsString(), QStringLiteral("111"));
  // The first code is that of the note's own company, the second that of CODEMPNEGOC; the two
  // company names below follow the same split.
  EXPECT_EQ(t.FieldByName(QStringLiteral("DEST_CODBARRA")).AsString(), QStringLiteral("222"));
  EXPECT_EQ(t.FieldByName(QStringLiteral("EMP_RAZAOSOCIAL")).AsString(), QStringLiteral("MATRIZ LTDA"));
  EXPECT_EQ(t.FieldByName(QStringLiteral("EMPDEST_RAZAOSOCIAL")).AsString(), QStringLiteral("FILIAL LTDA"));
  // The item is in boxes of 12: 2 boxes are 2 / 12 of the alternative unit
  // (rounded to the product's 2 quantity decimals).
  EXPECT_EQ(t.FieldByName(QStringLiteral("CODBARRAVOA")).AsString(), QStringLiteral("7891234567895"));
  // 2 / 12 = 0.1666…, which two decimals turn into 0.17.
  EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("QTDVOA")).AsFloat(), 0.17);
  EXPECT_EQ(t.FieldByName(QStringLiteral("PRECO")).AsFloat(), 0);  // no price table typed
  // An item without an alternative unit leaves them empty.
  ASSERT_TRUE(t.Locate(QStringLiteral("CODPROD"), {11}));
  EXPECT_TRUE(t.FieldByName(QStringLiteral("CODBARRAVOA")).AsString().isEmpty());
  // Null, not 0: a missing alternative unit must stay distinguishable from a quantity that rounds
  // to zero.
  EXPECT_TRUE(t.FieldByName(QStringLiteral("QTDVOA")).IsNull());

  // A price table typed prices the items through the commercial module.
  dialogo->pesTabPrec->setText(QStringLiteral("3"));
  dialogo->PreparaDados();
  ASSERT_TRUE(t.Locate(QStringLiteral("CODPROD"), {10}));
  // The table price is shown as it is: the item is sold in boxes, yet 3.33 is not multiplied by 12
  // here, unlike in the stock dialog with a unit chosen.
  EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRECO")).AsFloat(), 3.33);
  dialogo->pesTabPrec->setText(QStringLiteral("4"));
  EXPECT_EQ(dvtest::MensagemDe([&] { dialogo->btnOKClick(true); }), QStringLiteral("Tabela de preços não encontrada."));
}

// Previewing needs no print right; printing does.
TEST_P(NotasLabelsE2E, ImprimirPedeODireito) {
  dm->PodeExportarImprimir = false;
  dialogo->btnOKClick(true);
  EXPECT_FALSE(Etiquetas(previa).isEmpty());
  // The empty string checked next shows that the refusal comes before anything reaches the print
  // hook.
  EXPECT_EQ(dvtest::MensagemDe([&] { dialogo->btnOKClick(false); }),
            QStringLiteral("Impressão proibida pelo controle de acesso."));
  EXPECT_TRUE(impresso.isEmpty());
}

// Quantity, printer and model come back for the same user and type.
TEST_P(NotasLabelsE2E, EscolhasGuardadasPorUsuario) {
  dialogo->spiQtd->setValue(4);
  dialogo->cbImpressora->setCurrentText(QStringLiteral("ZEBRA"));
  dialogo->pesTabPrec->setText(QStringLiteral("3"));
  // Destroying the dialog marks the end of its use; by then the choices must be stored, since the
  // second dialog has no other way to know them. Model 901 was typed in SetUp.
  dialogo.reset();
  TfrmEtiquetaSelPro outro;
  EXPECT_EQ(outro.spiQtd->value(), 4);
  EXPECT_EQ(outro.cbImpressora->currentText(), QStringLiteral("ZEBRA"));
  EXPECT_EQ(outro.pesModelo->text(), QStringLiteral("901"));
  EXPECT_EQ(outro.pesTabPrec->text(), QStringLiteral("3"));
}

DV_DB_TEST_SUITE(NotasLabelsE2E);

// ---- the model window ---------------------------------------------------------------------------------

class ModelosLabelsE2E : public LabelsE2E {};

// One model goes through its whole life, and each stage relies on the one before: created, renamed
// and renamed back, duplicated, sorted, edited and abandoned. The model query drives the window,
// so changes are made through the dataset and the effects are read from the editors or straight
// from the database.
TEST_P(ModelosLabelsE2E, NovoModeloRenomeadoEDuplicado) {
  TfTovrEtiqueta w;
  w.Inicializa(QStringLiteral("ETQPRODUT"));
  db::Query& m = *w.queModelos;
  // A new model: graphic, an empty page with "Detalhes" over "Campos";
  // switched to "Caracter" before its first post, a character layout.
  m.Append();
  // Appending a record is enough to fill the editor; nothing has been stored yet.
  const rel::Banda* b = w.qrdGrafico->Relatorio().Procura(QStringLiteral("Detalhes"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->altura, 60);
  EXPECT_EQ(w.qrdGrafico->Relatorio().NomeDados(), QStringLiteral("Campos"));
  w.cbxTipoImpressao->setCurrentIndex(1);
  // The handler is called explicitly after setting the index, so the switch of layout does not
  // depend on a signal.
  w.cbxTipoImpressaoChange();
  ASSERT_NE(w.qrdCaracter->Relatorio().Procura(QStringLiteral("Detalhes")), nullptr);
  // Character layouts measure height in text lines: six lines of kAlturaLinha each.
  EXPECT_EQ(w.qrdCaracter->Relatorio().Procura(QStringLiteral("Detalhes"))->altura, 6 * rel::SaidaTexto::kAlturaLinha);
  // Back to graphic before the post, which is why TipoImpressao=0 is expected in the stored
  // parameters.
  w.cbxTipoImpressao->setCurrentIndex(0);
  w.cbxTipoImpressaoChange();
  // A blank title is refused.
  EXPECT_EQ(dvtest::MensagemDe([&] { m.FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("  ")); }),
            QStringLiteral("O título do relatório deve ser informado."));
  // The title is guarded twice, with two different messages: when the field is set and again at
  // the post, which catches a record whose title was never given.
  EXPECT_ANY_THROW(m.Post());
  EXPECT_EQ(script.script.Last().text, QStringLiteral("O título do relatório deve ser preenchido"));
  m.FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("ETIQUETA"));
  // The control is added to the editor's report and not to the record. It reaches GRAFIC only if
  // the post writes out the editor's layout, and it is the marker searched for after the rename
  // and in the copy.
  rel::Controle& c = w.qrdGrafico->Relatorio().Procura(QStringLiteral("Detalhes"))->Adiciona(rel::TipoControle::TextoDados);
  c.conjunto = QStringLiteral("Campos");
  c.campo = QStringLiteral("CODPROD");
  m.Post();
  const qint64 cod = m.FieldByName(QStringLiteral("CODREL")).AsInteger();
  EXPECT_GT(cod, 0);
  const QString params = dm->BuscaCampo(QStringLiteral("PARAMSGEN"), QStringLiteral("TSIIMP"),
                                        {{QStringLiteral("CODREL"), cod}});
  EXPECT_TRUE(params.contains(QStringLiteral("TipoImpressao=0"))) << params.toStdString();
  EXPECT_TRUE(params.contains(QStringLiteral("lMargin="))) << params.toStdString();
  // Renamed: the layout is stored under the new name.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA) VALUES (3, 0, :C, 'S', 'N')"),
                  {{QStringLiteral("C"), {cod}}});
  m.Edit();
  m.FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("ETIQUETA NOVA"));
  m.Post();
  const QString grafic = dm->BuscaCampo(QStringLiteral("GRAFIC"), QStringLiteral("TSIIMP"), {{QStringLiteral("CODREL"), cod}});
  EXPECT_TRUE(grafic.contains(QStringLiteral("CODPROD"))) << grafic.toStdString();
  // The old name is put back because the name of the duplicate is derived from it: "NOVO " plus
  // "ETIQUETA".
  m.Edit();
  m.FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("ETIQUETA"));
  m.Post();
  // Duplicated with its rights; a second duplicate of the same model is
  // refused.
  ASSERT_TRUE(m.Locate(QStringLiteral("NOME"), {QStringLiteral("ETIQUETA")}));
  ASSERT_TRUE(w.Duplica());
  EXPECT_EQ(m.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("NOVO ETIQUETA"));
  const qint64 copia = m.FieldByName(QStringLiteral("CODREL")).AsInteger();
  EXPECT_NE(copia, cod);
  EXPECT_EQ(dm->BuscaCampo(QStringLiteral("ALTERA"), QStringLiteral("TSIACI"),
                           {{QStringLiteral("CODREL"), copia}, {QStringLiteral("CODUSU"), 3}}),
            QStringLiteral("N"));
  EXPECT_TRUE(dm->BuscaCampo(QStringLiteral("GRAFIC"), QStringLiteral("TSIIMP"), {{QStringLiteral("CODREL"), copia}})
                  .contains(QStringLiteral("CODPROD")));
  // Duplica leaves the cursor on the copy, so the original has to be found again. Its second
  // duplicate would need the name "NOVO ETIQUETA", which is now taken.
  ASSERT_TRUE(m.Locate(QStringLiteral("NOME"), {QStringLiteral("ETIQUETA")}));
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Duplica(); }),
            QStringLiteral("Já existe um relatório com o nome \"NOVO ETIQUETA\"."));
  // Sorting: by a memo column refused; during an edit refused.
  EXPECT_EQ(dvtest::MensagemDe([&] { w.OrdenaPor(QStringLiteral("FALTA")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  // With a record in edit, both sorting and refreshing are refused, as either would reload the
  // query and lose the typed values.
  m.Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { w.OrdenaPor(QStringLiteral("CODREL")); }),
            QStringLiteral("É proibido reordenar enquanto em edição!"));
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Atualiza(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  m.Cancel();
  w.OrdenaPor(QStringLiteral("CODREL"));
  // Sorting by the same column again reverses the order: first ascending, then descending, so the
  // copy, which has the higher code, comes first.
  w.OrdenaPor(QStringLiteral("CODREL"));
  m.First();
  EXPECT_EQ(m.FieldByName(QStringLiteral("CODREL")).AsInteger(), copia);  // descending

  // Leaving with pending changes: Cancel keeps the window and the edit, No
  // drops the change.
  m.Edit();
  m.FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("OUTRO"));
  // Answers are queued before the call that asks the question; a question is then answered from
  // the queue without showing a window.
  script.script.Push(ui::mrCancel);
  EXPECT_FALSE(w.ConfirmaAlteracoes());
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Deseja gravar as alterações ?"));
  EXPECT_EQ(m.State(), db::DataSetState::Edit);
  script.script.Push(ui::mrNo);
  EXPECT_TRUE(w.ConfirmaAlteracoes());
  EXPECT_EQ(m.State(), db::DataSetState::Browse);
  // The cursor was on the copy, so its stored name reappears in place of "OUTRO".
  EXPECT_EQ(m.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("NOVO ETIQUETA"));
}

// Character models print fixed-pitch lines into the printer's path; a
// model in the document pack's form is refused.
TEST_P(ModelosLabelsE2E, CaracterNoCaminhoDaImpressoraEModeloDeDocumentos) {
  QTemporaryDir pasta;
  class Impressoras : public TdmImpressora {
   public:
    explicit Impressoras(QString caminho) : caminho_(std::move(caminho)) {}
    // Maps the one printer name "ETQ" to a file in the temporary folder and returns any other name
    // unchanged.
    QString CaminhoImpressora(const QString& nome) const override {
      return nome == QStringLiteral("ETQ") ? caminho_ : nome;
    }

   private:
    QString caminho_;
  };
  const QString saida = pasta.filePath(QStringLiteral("lpt.txt"));
  // The installed module is global, so it is taken out again right after printing.
  InstalaDmImpressora(std::make_unique<Impressoras>(saida));
  Modelo("ETQPRODUT", 700, LayoutEtiqueta({QStringLiteral("CODPROD")}));
  // Modelo stores graphic models, so this one is switched to character before the window reads the
  // list.
  Exec("UPDATE TSIIMP SET PARAMSGEN = 'TipoImpressao=1' WHERE CODREL = 700");
  Modelo("ETQPRODUT", 701, QStringLiteral("object prReport1: TprReport\r\nend\r\n"));
  TfTovrEtiqueta w;
  w.Inicializa(QStringLiteral("ETQPRODUT"));
  // Stands for the data a label dialog would prepare, reduced to the one field that the layout
  // prints.
  db::MemoryTable campos;
  campos.AddField(QStringLiteral("CODPROD"), db::FieldType::Integer);
  campos.Open();
  for (int p : {41, 42}) {
    campos.Append();
    campos.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(p);
    campos.Post();
  }
  // A plain pointer to a local table. The table is declared after the window and so destroyed
  // before it, hence the reset to null at the end.
  w.Campos = &campos;
  w.ImprimeModelo(false, 700, QStringLiteral("ETQ"));
  InstalaDmImpressora(nullptr);
  QFile f(saida);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString texto = QString::fromLatin1(f.readAll());
  EXPECT_TRUE(texto.contains(QStringLiteral("41")) && texto.contains(QStringLiteral("42"))) << texto.toStdString();
  // Character output is written straight to the path and does not pass through the print hook of
  // the graphic reports.
  EXPECT_TRUE(impresso.isEmpty());
  EXPECT_EQ(dvtest::MensagemDe([&] { w.ImprimeModelo(true, 701, QString()); }),
            QStringLiteral("Layout de documentos não suportado neste relatório."));
  // No label data or a code that is not listed: nothing happens.
  campos.EmptyTable();
  w.ImprimeModelo(true, 700, QString());
  w.Campos = nullptr;
  EXPECT_TRUE(previa.isEmpty());
}

// The full design window works on a copy; "Salvar" stores it as the model's
// layout.
TEST_P(ModelosLabelsE2E, EditorCompletoGravaOLayout) {
  Modelo("ETQPRODUT", 710, LayoutEtiqueta({QStringLiteral("CODPROD")}));
  TfTovrEtiqueta w;
  w.Inicializa(QStringLiteral("ETQPRODUT"));
  w.AtualizaModelo();
  // The caller owns the window returned, so it is held in a unique_ptr. It is never shown: the
  // test reaches its editor by object name.
  std::unique_ptr<QDialog> janela(w.CriaEditorCompleto());
  EXPECT_EQ(janela->windowTitle(), QStringLiteral("ETIQUETA 710"));
  auto* editor = janela->findChild<TQReportEditor*>(QStringLiteral("qrdCompleto"));
  ASSERT_NE(editor, nullptr);
  rel::Controle& c = editor->Relatorio().Procura(QStringLiteral("Detalhes"))->Adiciona(rel::TipoControle::TextoDados);
  c.conjunto = QStringLiteral("Campos");
  c.campo = QStringLiteral("DESCRPROD");
  // Still one control: the addition above touched the editor's copy and not the model.
  EXPECT_EQ(w.qrdGrafico->Relatorio().Procura(QStringLiteral("Detalhes"))->controles.size(), 1u);
  // Saving updates both the stored layout and the small editor of the model window, which then has
  // two controls.
  w.SalvaDoEditor(*editor);
  EXPECT_TRUE(dm->BuscaCampo(QStringLiteral("GRAFIC"), QStringLiteral("TSIIMP"), {{QStringLiteral("CODREL"), 710}})
                  .contains(QStringLiteral("DESCRPROD")));
  EXPECT_EQ(w.qrdGrafico->Relatorio().Procura(QStringLiteral("Detalhes"))->controles.size(), 2u);
}

// "*.Prt" files hold the layout's text form: saved from one model, loaded
// into another and stored with it; a document-pack template is refused.
TEST_P(ModelosLabelsE2E, LayoutEmArquivoPrt) {
  QTemporaryDir pasta;
  Modelo("ETQPRODUT", 720, LayoutEtiqueta({QStringLiteral("REFERENCIA")}));
  Modelo("ETQPRODUT", 721, LayoutEtiqueta({QStringLiteral("CODPROD")}));
  TfTovrEtiqueta w;
  w.Inicializa(QStringLiteral("ETQPRODUT"));
  db::Query& m = *w.queModelos;
  ASSERT_TRUE(m.Locate(QStringLiteral("CODREL"), {720}));
  w.AtualizaModelo();
  const QString arquivo = pasta.filePath(QStringLiteral("modelo"));
  // The scripted file dialog answers with a name that has no extension; the window adds ".Prt"
  // itself.
  script.script.Push(1, arquivo);
  w.SalvaLayoutArquivo();
  ASSERT_TRUE(QFile::exists(arquivo + QStringLiteral(".Prt")));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Abrir Relatório Modelo"));

  ASSERT_TRUE(m.Locate(QStringLiteral("CODREL"), {721}));
  w.AtualizaModelo();
  script.script.Push(1, arquivo + QStringLiteral(".Prt"));
  w.CarregaLayoutArquivo();
  // Loading a file only puts the record in edit with the new layout. Nothing is stored until the
  // post, so the user can still cancel.
  EXPECT_EQ(m.State(), db::DataSetState::Edit);
  m.Post();
  EXPECT_TRUE(dm->BuscaCampo(QStringLiteral("GRAFIC"), QStringLiteral("TSIIMP"), {{QStringLiteral("CODREL"), 721}})
                  .contains(QStringLiteral("REFERENCIA")));

  QFile doc(pasta.filePath(QStringLiteral("doc.Prt")));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  // The first line is enough to recognise the other kind of layout, so a minimal body serves.
  doc.write("object prReport1: TprReport\r\nend\r\n");
  doc.close();
  script.script.Push(1, doc.fileName());
  EXPECT_EQ(dvtest::MensagemDe([&] { w.CarregaLayoutArquivo(); }),
            QStringLiteral("Layout de documentos não suportado neste relatório."));
}

// Report security: a user whose rights row has ALTERA "N" sees the model
// but cannot open its layout tab.
TEST_P(ModelosLabelsE2E, SegurancaSemAlteracao) {
  // Switches report security on. The rights row for user 5 then allows consulting (CONS) but not
  // changing (ALTERA).
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('RELSEGUR', 0, 'L', 'S')");
  Modelo("ETQPRODUT", 800, LayoutEtiqueta({QStringLiteral("CODPROD")}));
  Exec("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA) VALUES (5, 0, 800, 'S', 'N')");
  // Set before the window is initialised, because the list and the enabled tabs depend on the
  // logged user.
  dm->CodUsuLogado = 5;
  TfTovrEtiqueta w;
  w.Inicializa(QStringLiteral("ETQPRODUT"));
  ASSERT_EQ(w.queModelos->RecordCount(), 1);
  EXPECT_FALSE(w.pagModelos->isTabEnabled(w.pagModelos->indexOf(w.tabLayout)));
  EXPECT_TRUE(w.ediNome->isReadOnly());
  // The security tab is still present for this user; what is closed is the layout tab, together
  // with the name field.
  EXPECT_GE(w.pagModelos->indexOf(w.tabSeguranca), 0);
  // Put back before the window is destroyed and the fixture taken down.
  dm->CodUsuLogado = 0;
}

DV_DB_TEST_SUITE(ModelosLabelsE2E);

// A picture of the stock-label window, when DV_SCREENSHOT_DIR names a folder.
TEST_P(EstoqueLabelsE2E, FotoDaJanela) {
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // Skipped without a folder, and on one of the two engines, so that the picture is taken once per
  // run.
  if (pasta.isEmpty() || Pg()) GTEST_SKIP() << "DV_SCREENSHOT_DIR";
  TfrmEtiquetasPro& d = Dialogo();
  d.pesTabPrec->setText(QStringLiteral("3"));
  d.show();
  // Lets the pending show and layout events run, so that the picture has the window's final form.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dvtest::Foto(d, QStringLiteral("etiquetas_produtos.png")));
  d.hide();
}

}  // namespace etiquetas_test
