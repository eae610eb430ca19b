#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "base/servicos/IDmCalcDepreciacao.h"
#include "platform/os/Codec.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Records the months the depreciation is recomputed for.
QStringList& MesesDepreciados() {
  // A function-level static, because the engine obtains the module through the registered factory
  // and the test holds no pointer to it. It outlives a single test, so SetUp and the return
  // scenario clear it.
  static QStringList m;
  return m;
}
class FinanceiroDepreciacaoFalsa : public TdmCalcDepreciacao {
 public:
  using TdmCalcDepreciacao::TdmCalcDepreciacao;
  void CalculaDepreciacaoMes(int codProd, const QString& codBem, double, double vlrAquisicao, double, TDateTime,
                             TDateTime mes) override {
    // An entry such as "5/B1/1200/2026-05" holds product, asset, acquisition value and month. The
    // arguments left unnamed above are not checked by these tests.
    MesesDepreciados() << QStringLiteral("%1/%2/%3/%4")
                              .arg(codProd)
                              .arg(codBem)
                              .arg(vlrAquisicao)
                              .arg(os::ToQDate(mes).toString(QStringLiteral("yyyy-MM")));
  }
};

class FinanceiroBensTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    ASSERT_TRUE(pasta.isValid());
    MesesDepreciados().clear();
    // Registered before a test can call the engine, so a recomputation ends up in the recording
    // class and leaves the depreciation tables as they were.
    RegistroDmCalcDepreciacao::Registra([] { return new FinanceiroDepreciacaoFalsa(QCoreApplication::instance()); });
  }
  void TearDown() override {
    RegistroDmCalcDepreciacao::Registra({});
    MotorNotasTest::TearDown();
  }
  TdmNumeracaoMotor& M() {
    TdmNumeracaoMotor& m = Motor();
    // The folder is set on every access, with its trailing slash, so the file lands where
    // Arquivo() looks for it. Calling Motor() directly before M() would leave the path unset.
    m.Param.PathTemp = pasta.path() + QLatin1Char('/');
    return m;
  }
  // The name does not contain the note, so successive validations in a test share one file.
  QString Arquivo() const { return pasta.path() + QString::fromUtf8("/Erros na Validação de Bens_00000.txt"); }
  void Bem(int codProd, const QString& codBem, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPROD", codProd}, {"CODBEM", codBem}};
    c.insert(extra);
    Insere(QStringLiteral("TCIBEM"), c);
  }
  // Without atualBem the column receives a null QVariant; the last-location test uses that to
  // check that such a row counts as a purchase.
  void BemNaNota(qint64 nuNota, int sequencia, int codProd, const QString& codBem, const QVariant& atualBem = {}) {
    Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", nuNota},
                                      {"SEQUENCIA", sequencia},
                                      {"CODPROD", codProd},
                                      {"CODBEM", codBem},
                                      {"ATUALBEM", atualBem}});
  }
  void ItemBem(qint64 nuNota, int sequencia, int codProd, double qtd, int local, const QVariantMap& extra = {}) {
    // USOPROD 'I' marks the item as a fixed asset. An item whose quantity is not matched by assets
    // entered with BemNaNota produces a quantity error.
    QVariantMap c{{"USOPROD", "I"}, {"CODLOCALORIG", local}};
    c.insert(extra);
    Item(nuNota, sequencia, codProd, qtd, 100, c);
  }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  // Builds the expected error line for product 5, the product these cases use. The padding is part
  // of the comparison; leftJustified does not cut, so a code longer than 36 characters would push
  // the text to the right.
  static QString Linha(const QString& codBem, const char* texto) {
    return QStringLiteral("Produto: ") + QStringLiteral("5").leftJustified(25) + QStringLiteral("Bem: ") +
           codBem.leftJustified(36) + QString::fromUtf8(texto);
  }
  // Deleted with its contents when the fixture object goes. googletest creates a new fixture for
  // every test, so no error file carries over.
  QTemporaryDir pasta;
};

const char* kSemLocal = "Não foi encontrado o último Local para este Bem.";
const char* kOutroLocal = "Último Local deste Bem não é o mesmo Local informado no item da nota.";

// Up to 12 lines (heading and blank line included) the whole list is the
// message; from 13 on the file is offered to the desktop and the message is
// short. The file is written in both cases (Windows-1252, CR LF).
TEST_P(FinanceiroBensTest, ErrosAteDozeLinhasNaMensagemAcimaNoArquivo) {
  TOP(60, QStringLiteral("V"), {{"ATUALBEM", "B"}});
  const QString titulo =
      QString::fromUtf8("Erros encontrados na validação de Bens na confirmação da nota de número único 700");
  // The quantity error concerns the item and not one asset, so this line has no asset code and the
  // product alone is padded, to 61 characters.
  const QString quantidade = QStringLiteral("Produto: ") + QStringLiteral("5").leftJustified(61) +
                             QString::fromUtf8("Diferença na quantidade de bens digitados.");
  Produto(5);
  // The two sides of the limit: heading, blank line and 10 errors make 12 lines, 11 errors make
  // 13.
  for (int itens : {10, 11}) {
    SCOPED_TRACE(itens);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Nota(700, 60, QStringLiteral("V"));
    // Each item has quantity 1 and no asset entered, which gives exactly one error line per item.
    for (int s = 1; s <= itens; ++s) ItemBem(700, s, 5, 1, 10);
    QStringList linhas{titulo, QString()};
    for (int s = 1; s <= itens; ++s) linhas << quantidade;
    script.script.openedDocuments.clear();
    const QString msg = dvtest::MensagemDe([&] { M().ValidaImobilizado(700); });
    // Exact equality also shows that the second pass replaces the file: appended text would leave
    // the lines of the first pass in front.
    EXPECT_EQ(os::ReadTextLines(Arquivo()), linhas);
    if (itens == 10) {
      EXPECT_EQ(msg, (linhas + QStringList{QString(), QString::fromUtf8("Os erros estão salvos no arquivo \"") +
                                                          Arquivo() + QStringLiteral("\".")})
                         .join(QStringLiteral("\r\n")));
      EXPECT_TRUE(script.script.openedDocuments.isEmpty());
    } else {
      // The short message separates its sentences with a lone CR, unlike the CR LF of the long
      // one, and the comparison is exact.
      EXPECT_EQ(msg, QString::fromUtf8("Erro na Validação de Bens.\rSe o sistema não conseguir abrir o arquivo \"") +
                         Arquivo() + QStringLiteral("\", abra-o voce mesmo."));
      EXPECT_EQ(script.script.openedDocuments, QStringList{Arquivo()});
    }
  }
  // Read as raw bytes, because decoded lines would hide both the encoding and the line ends. In
  // Windows-1252 the letters ç and ã are the single bytes E7 and E3, while UTF-8 would use two
  // bytes for each.
  QFile f(Arquivo());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.contains("valida\xe7\xe3o de Bens"));
  EXPECT_TRUE(bytes.contains("700\r\n\r\nProduto: "));
}

// The last location of an asset is the item of the latest earlier note that
// moved it (the origin item of a transfer); an asset never bought through a
// note and never moved has none and is no error.
TEST_P(FinanceiroBensTest, UltimoLocalDoBem) {
  TOP(60, QStringLiteral("V"), {{"ATUALBEM", "B"}});
  TOP(61, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  Produto(5);
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    QString erro;  // empty: none
  };
  // The note under test is 800, with asset B1 at location 10. Each case only adds the asset's
  // record and its earlier history; the expected error follows from comparing the location found
  // there with 10.
  const std::vector<Caso> casos{
      {"mesmo local",
       [&] {
         Bem(5, QStringLiteral("B1"), {{"NUNOTA", 600}});
         Nota(600, 61, QStringLiteral("C"));
         ItemBem(600, 1, 5, 1, 10);
         BemNaNota(600, 1, 5, QStringLiteral("B1"), QStringLiteral("C"));
       },
       QString()},
      {"outro local",
       [&] {
         Bem(5, QStringLiteral("B1"), {{"NUNOTA", 600}});
         Nota(600, 61, QStringLiteral("C"));
         // Location 20 in the purchase against 10 in note 800 gives the "other location" error.
         ItemBem(600, 1, 5, 1, 20);
         BemNaNota(600, 1, 5, QStringLiteral("B1"), QStringLiteral("C"));
       },
       Linha(QStringLiteral("B1"), kOutroLocal)},
      {"comprado sem movimento anterior",
       [&] { Bem(5, QStringLiteral("B1"), {{"NUNOTA", 650}}); },
       Linha(QStringLiteral("B1"), kSemLocal)},
      {"sem nota de compra nem movimento", [&] { Bem(5, QStringLiteral("B1")); }, QString()},
      {"mais recente anterior vale, sem ATUALBEM conta como compra, posterior nao conta",
       [&] {
         // Three notes name different locations: 600 has 30, 650 has 10 and 900 has 40. Only 650,
         // the latest before 800, matches location 10, so choosing either of the others would
         // raise an error.
         Bem(5, QStringLiteral("B1"), {{"NUNOTA", 600}});
         Nota(600, 61, QStringLiteral("C"));
         ItemBem(600, 1, 5, 1, 30);
         BemNaNota(600, 1, 5, QStringLiteral("B1"), QStringLiteral("C"));
         Nota(650, 61, QStringLiteral("C"));
         ItemBem(650, 1, 5, 1, 10);
         BemNaNota(650, 1, 5, QStringLiteral("B1"));
         Nota(900, 61, QStringLiteral("C"));
         ItemBem(900, 1, 5, 1, 40);
         BemNaNota(900, 1, 5, QStringLiteral("B1"), QStringLiteral("C"));
       },
       QString()},
      {"transferencia: o item de origem conta",
       [&] {
         Bem(5, QStringLiteral("B1"), {{"NUNOTA", 600}});
         Nota(650, 61, QStringLiteral("T"));
         // The transfer has two items for the same asset, 20 with ATUALESTOQUE 1 and 10 with -1.
         // No error is expected, so the location must come from the -1 item even though it is
         // second in sequence.
         ItemBem(650, 1, 5, 1, 20, {{"ATUALESTOQUE", 1}});
         ItemBem(650, 2, 5, 1, 10, {{"ATUALESTOQUE", -1}});
         BemNaNota(650, 1, 5, QStringLiteral("B1"), QStringLiteral("T"));
         BemNaNota(650, 2, 5, QStringLiteral("B1"), QStringLiteral("T"));
       },
       QString()},
      {"movimento que nao mexe no bem nao conta",
       [&] {
         Bem(5, QStringLiteral("B1"), {{"NUNOTA", 600}});
         Nota(650, 61, QStringLiteral("C"));
         ItemBem(650, 1, 5, 1, 10);
         // Location 10 would match, but 'N' disqualifies the row. The asset does name a purchase
         // note, so having no last location is an error here.
         BemNaNota(650, 1, 5, QStringLiteral("B1"), QStringLiteral("N"));
       },
       Linha(QStringLiteral("B1"), kSemLocal)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The cases reuse the same keys, so the tables are emptied each time, with the rows that hang
    // on a note removed before the note.
    for (const char* t : {"TCIIBE", "TCIBEM", "TGFITE", "TGFCAB"}) Exec(QStringLiteral("DELETE FROM %1").arg(t));
    Nota(800, 60, QStringLiteral("V"));
    ItemBem(800, 1, 5, 1, 10);
    // One asset for quantity 1 keeps the quantity check quiet, leaving the location as the only
    // possible error.
    BemNaNota(800, 1, 5, QStringLiteral("B1"), QStringLiteral("B"));
    c.prepara();
    const QString msg = dvtest::MensagemDe([&] { M().ValidaImobilizado(800); });
    // The heading and the blank line come first, so the error is at index 2. value() returns an
    // empty string when the message is shorter, which fails the comparison instead of stopping the
    // run.
    if (c.erro.isEmpty())
      EXPECT_EQ(msg, QString());
    else
      EXPECT_EQ(msg.split(QStringLiteral("\r\n")).value(2), c.erro);
  }

  // A TOP that does nothing to assets skips the checks.
  TOP(63, QStringLiteral("V"), {{"ATUALBEM", "N"}});
  Nota(810, 63, QStringLiteral("V"));
  // Quantity 2 with no asset entered would be a quantity error if the checks ran.
  ItemBem(810, 1, 5, 2, 99);
  // The loop above may have left a file behind; without removing it, the final check would say
  // nothing about this call.
  QFile::remove(Arquivo());
  EXPECT_EQ(dvtest::MensagemDe([&] { M().ValidaImobilizado(810); }), QString());
  EXPECT_FALSE(QFile::exists(Arquivo()));
}

// A purchase writes the note's number, date and acquisition values; the
// minimum depreciable value decides the depreciation flag. A write-off note
// writes its number and date.
TEST_P(FinanceiroBensTest, CompraGravaValoresEBaixaGravaNota) {
  TOP(61, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  Produto(5);
  Produto(6);
  Nota(900, 61, QStringLiteral("C"), {{"VLRNOTA", 1999.99}, {"VLRICMS", 120}});
  Item(900, 1, 5, 1, 1000, {{"USOPROD", "I"}, {"VLRICMS", 120}});
  Item(900, 2, 6, 1, 999.99, {{"USOPROD", "I"}});
  // A1 already carries a credit of 50, which the purchase is to replace with the item's 120. A2
  // has none and must stay without one.
  Bem(5, QStringLiteral("A1"), {{"NUNOTA", 900}, {"VLRICMSCIAP", 50}});
  Bem(6, QStringLiteral("A2"), {{"NUNOTA", 900}});
  // A3 belongs to note 901 and must come out unchanged, which shows that the update is limited to
  // the assets of the given note.
  Bem(6, QStringLiteral("A3"), {{"NUNOTA", 901}});
  BemNaNota(900, 1, 5, QStringLiteral("A1"));
  BemNaNota(900, 2, 6, QStringLiteral("A2"));
  // The limit is inclusive: 1000.00 gives flag 'S', while 999.99, one cent less, gives 'N'.
  M().Param.VlrMinAquDep = 1000;
  M().AtualizaCompraBens(900, 4321, true, Data(2026, 12, 15));
  // Values are compared in cents as integers, so 999.99 reads 99999 and no decimal format gets in
  // the way.
  const QString linha = QStringLiteral(
      "SELECT CAST(NUMNOTA AS VARCHAR(10)) || '/' || CAST(CAST(VLRAQUISICAO * 100 AS INTEGER) AS VARCHAR(10)) || '/'"
      " || CAST(CAST(VLRDEP * 100 AS INTEGER) AS VARCHAR(10)) || '/' || TEMDEPRECIACAO FROM TCIBEM WHERE CODBEM = '%1'");
  EXPECT_EQ(Txt(linha.arg(QStringLiteral("A1"))), QStringLiteral("4321/100000/100000/S"));
  EXPECT_EQ(Txt(linha.arg(QStringLiteral("A2"))), QStringLiteral("4321/99999/99999/N"));
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NUMNOTA FROM TCIBEM WHERE CODBEM = 'A3'")).isNull());
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE DTCOMPRA = '2026-12-15'")), 2);
  // The ICMS credit only where one was already set.
  EXPECT_EQ(Int(QStringLiteral("SELECT CAST(VLRICMSCIAP AS INTEGER) FROM TCIBEM WHERE CODBEM = 'A1'")), 120);
  // The credit's reference starts on the first day of the purchase month: 15 December becomes 1
  // December.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE CODBEM = 'A1' AND DTINIREFCIAP = '2026-12-01'")), 1);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT VLRICMSCIAP FROM TCIBEM WHERE CODBEM = 'A2'")).isNull());

  // The values written agree with the note; a changed one is warned about
  // once for its item.
  script.script.shown.clear();
  M().ConfereValorAquisicaoBens(900);
  EXPECT_TRUE(script.script.shown.empty());
  // Only A2, on item 2, now disagrees (900 against 999.99), so one warning naming product 6 is due
  // and item 1 stays silent.
  Exec(QStringLiteral("UPDATE TCIBEM SET VLRAQUISICAO = 900 WHERE CODBEM = 'A2'"));
  M().ConfereValorAquisicaoBens(900);
  // ASSERT rather than EXPECT, since Last() below needs an entry to read.
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text,
            QString::fromUtf8("Produto: 6\n\rExistem bens imobilizados que estão com o valor de aquisição diferente "
                              "do que foi informado nesta nota!\n\rVerifique os valores Unitário, de ICMS e de ISS."));

  // Acquisition value without taxes: the unit value less the unit ICMS
  // credit and the unit IPI.
  Exec(QStringLiteral("UPDATE TGFITE SET VLRIPI = 30 WHERE NUNOTA = 900 AND SEQUENCIA = 1"));
  M().Param.VlrAquisSemImp = true;
  M().AtualizaCompraBens(900, 4321, true, Data(2026, 12, 15));
  // 880.00 is below the minimum of 1000, so the 'S' from the first call turns into 'N': the flag
  // is worked out again on each update.
  EXPECT_EQ(Txt(linha.arg(QStringLiteral("A1"))), QStringLiteral("4321/88000/88000/N"));
  M().Param.VlrAquisSemImp = false;

  Bem(6, QStringLiteral("A4"), {{"NUNOTABAIXA", 950}});
  // With false the method works on NUNOTABAIXA and the write-off columns. No note 950 is inserted;
  // the number 77 and the date come from the arguments.
  M().AtualizaCompraBens(950, 77, false, Data(2026, 12, 20));
  EXPECT_EQ(Int(QStringLiteral("SELECT NUMNOTABAIXA FROM TCIBEM WHERE CODBEM = 'A4' AND DTBAIXA = '2026-12-20'")), 77);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE NUMNOTABAIXA IS NOT NULL")), 1);
}

// A returning asset loses its write-off. Without the adjustment setting the
// write-off movements and balances from the write-off month go; with it a
// write-off already accounted stays and gets a return movement, the rates
// of the months away are zeroed, the end of depreciation moves and the
// depreciation is recomputed month by month.
TEST_P(FinanceiroBensTest, RetornoDoBemDesfazBaixa) {
  TOP(62, QStringLiteral("D"), {{"ATUALBEM", "E"}});
  Produto(5);
  // Rebuilds the same history for each run: written off on 10 May 2026, returned on 20 August. A
  // numLote of 12 makes the write-off accounted and 0 does not; status "L" is a confirmed note and
  // "A" one that is not.
  auto prepara = [&](int numLote, const char* status) {
    for (const char* t : {"TCIIBE", "TCIBEM", "TCIMOV", "TCISAL", "TCITAX", "TGFCAB"})
      Exec(QStringLiteral("DELETE FROM %1").arg(t));
    Nota(990, 62, QStringLiteral("D"), {{"DTENTSAI", "2026-08-20"}, {"STATUSNOTA", status}});
    Bem(5, QStringLiteral("B1"), {{"DTBAIXA", "2026-05-10"}, {"NUNOTABAIXA", 980}, {"NUMNOTABAIXA", 98},
                                  {"DTFIMDEP", "2030-01-01"}, {"VLRAQUISICAO", 1200}});
    Bem(5, QStringLiteral("<TODOS>"), {{"DTBAIXA", "2026-05-10"}});
    BemNaNota(990, 1, 5, QStringLiteral("B1"));
    BemNaNota(990, 1, 5, QStringLiteral("<TODOS>"));
    auto mov = [&](const char* ref, int seq, const char* tip, const QVariantMap& extra = {}) {
      QVariantMap c{{"CODPROD", 5}, {"CODBEM", "B1"}, {"REFERENCIA", ref}, {"SEQUENCIA", seq}, {"TIPMOV", tip}};
      c.insert(extra);
      Insere(QStringLiteral("TCIMOV"), c);
    };
    mov("2026-04-01", 1, "A");
    mov("2026-05-01", 1, "C", {{"DTMOVTO", "2026-05-10"}, {"VALOR", 500}, {"CODEMP", 1}, {"NUMLOTE", numLote},
                               {"NUMLANC", 3}});
    mov("2026-07-01", 1, "A");
    // Sequence 4 is taken in the return month, so a return movement added there has to get 5.
    mov("2026-08-01", 4, "A");
    for (const char* ref : {"2026-04-01", "2026-05-01", "2026-06-01"})
      Insere(QStringLiteral("TCISAL"), {{"CODPROD", 5}, {"CODBEM", "B1"}, {"REFERENCIA", ref}});
    // The general rate is 10 from 2020 and 20 from 2027, while B1 has its own 7 from June 2026.
    // The three values make it visible which rate is restored after the return.
    Insere(QStringLiteral("TCITAX"), {{"CODPROD", 5}, {"CODBEM", "<TODOS>"}, {"DTINICIO", "2020-01-01"}, {"TAXA", 10}});
    Insere(QStringLiteral("TCITAX"), {{"CODPROD", 5}, {"CODBEM", "<TODOS>"}, {"DTINICIO", "2027-01-01"}, {"TAXA", 20}});
    Insere(QStringLiteral("TCITAX"), {{"CODPROD", 5}, {"CODBEM", "B1"}, {"DTINICIO", "2026-06-01"}, {"TAXA", 7}});
    MesesDepreciados().clear();
  };
  // Shortens a movement to type, sequence and month, for example "C1@2026-05", in chronological
  // order.
  const QString movimentos = QStringLiteral(
      "SELECT TIPMOV || CAST(SEQUENCIA AS VARCHAR(3)) || '@' || SUBSTR(CAST(REFERENCIA AS VARCHAR(30)), 1, 7)"
      " FROM TCIMOV WHERE CODBEM = 'B1' ORDER BY REFERENCIA, SEQUENCIA");
  // Collects the first column of the result in row order, so the query must sort where order
  // matters to the comparison.
  auto lista = [&](const QString& sql) {
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{sql};
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) r << q.Fields(0).AsString().trimmed();
    return r;
  };
  const QString baixaLimpa =
      QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE CODBEM = 'B1' AND DTBAIXA IS NULL AND NUNOTABAIXA IS NULL"
                     " AND NUMNOTABAIXA IS NULL");

  // Without the setting.
  prepara(12, "A");
  M().BaixaBens(990);
  // The write-off 'C' of May is gone although it was accounted, since the setting is off. The 'A'
  // movements of July and August stay: only the write-off's own are removed.
  EXPECT_EQ(lista(movimentos), (QStringList{"A1@2026-04", "A1@2026-07", "A4@2026-08"}));
  // Of the balances for April, May and June, only April lies before the write-off month and
  // remains.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCISAL")), 1);
  EXPECT_EQ(Int(baixaLimpa), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE CODBEM = '<TODOS>' AND DTBAIXA IS NOT NULL")), 1);
  EXPECT_TRUE(MesesDepreciados().isEmpty());
  // BaixaBens must have ended its work with no transaction left open on the shared connection.
  EXPECT_FALSE(dm->dba.InTransaction());

  // With it, the write-off accounted: a return movement copied from it.
  M().Param.AjuDepDevBem = true;
  prepara(12, "A");
  M().BaixaBens(990);
  EXPECT_EQ(lista(movimentos), (QStringList{"A1@2026-04", "C1@2026-05", "A1@2026-07", "A4@2026-08", "D5@2026-08"}));
  // The value 500 is copied from the write-off, but company, lot and entry number are left empty,
  // so the new movement does not pass for one already accounted. Its date is the last day of the
  // return month.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIMOV WHERE TIPMOV = 'D' AND CAST(VALOR AS INTEGER) = 500"
                               " AND CODEMP IS NULL AND NUMLOTE IS NULL AND NUMLANC IS NULL"
                               " AND DTMOVTO = '2026-08-31'")),
            1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCISAL")), 1);
  EXPECT_EQ(lista(QStringLiteral("SELECT SUBSTR(CAST(DTINICIO AS VARCHAR(30)), 1, 7) || '=' ||"
                                 " CAST(CAST(TAXA AS INTEGER) AS VARCHAR(5)) FROM TCITAX WHERE CODBEM = 'B1'"
                                 " ORDER BY DTINICIO")),
            (QStringList{"2026-05=0", "2026-06=0", "2026-07=0", "2026-08=10"}));
  EXPECT_EQ(Int(baixaLimpa), 1);
  // The end moves from January to April 2030, three months, as many as were set to zero.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE CODBEM = 'B1' AND DTFIMDEP = '2030-04-01'")), 1);
  // Write-off and return month are both included, so four months are recomputed, in ascending
  // order.
  EXPECT_EQ(MesesDepreciados(),
            (QStringList{"5/B1/1200/2026-05", "5/B1/1200/2026-06", "5/B1/1200/2026-07", "5/B1/1200/2026-08"}));

  // Not accounted: the write-off movements go.
  prepara(0, "A");
  M().BaixaBens(990);
  // The setting is still on, but lot 0 means nothing was accounted, so the 'C' movement is deleted
  // and no 'D' is added.
  EXPECT_EQ(lista(movimentos), (QStringList{"A1@2026-04", "A1@2026-07", "A4@2026-08"}));
  EXPECT_EQ(Int(baixaLimpa), 1);

  // A confirmed note only clears the write-off columns.
  prepara(12, "L");
  // The setting is on and the write-off accounted, as in the second run, so the different outcome
  // comes from status 'L' alone.
  M().BaixaBens(990);
  EXPECT_EQ(lista(movimentos), (QStringList{"A1@2026-04", "C1@2026-05", "A1@2026-07", "A4@2026-08"}));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCISAL")), 3);
  EXPECT_EQ(Int(baixaLimpa), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE CODBEM = 'B1' AND DTFIMDEP = '2030-01-01'")), 1);
  EXPECT_TRUE(MesesDepreciados().isEmpty());
}

DV_DB_TEST_SUITE(FinanceiroBensTest);

}  // namespace
