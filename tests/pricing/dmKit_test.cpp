// Kits of a note: component items from a formula, a caller's list, the
// production note of a batch kit or the oldest stock batches; their location,
// quantity, stock check, price and link to the kit item, on both engines;
// and two workstations adding components to one note at once.
#include <gtest/gtest.h>

#include <QDateTime>
#include <optional>

#include "base/security/frmSolicitLibLimite.h"
#include "base/security/senha.h"
#include "base/servicos/IDmSuvinil.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmKit.h"
#include "pricing/paramComerciais.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Modal.h"

namespace {

using KitBinds = QList<QPair<QString, db::BoundValue>>;
// The helpers here pair each value with an explicit field type, so a binding doesn't depend on the
// type QVariant would suggest.
db::BoundValue KtI(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue KtS(const QString& v) { return {v, db::FieldType::String}; }
db::BoundValue KtF(double v) { return {v, db::FieldType::Float}; }
// A date is bound as a DateTime at midnight, the form in which Cab and the cost rows store their
// dates.
db::BoundValue KtD(const QDate& d) { return {QDateTime(d, QTime(0, 0)), db::FieldType::DateTime}; }

// One timestamp serves as DHALTER of the operation and negotiation types and as DHTIPOPER of the
// note headers. Top and Cab must agree on it, because the header names its operation type by code
// and timestamp together.
const QDateTime kKitDhTop(QDate(2020, 1, 1), QTime(0, 0));

// A tinted-paint module that is available.
class KitTintaDisponivel : public TdmSuvinil {
 public:
  // Overrides the real availability answer, so a test can switch tinted paint on just by
  // registering a factory for this class.
  bool VerificaDisponivel() override { return true; }
};

// Base fixture on the database supplied by DmTSITest. SetUp lays down what a plain sale note
// needs; each test then adds products, prices, stock and parameters through the helpers and only
// afterwards calls Kit(), because the settings are read at that moment. Results are read back from
// the tables with Componentes and Vinculos.
class KitNoteChecksE2E : public DmTSITest {
 protected:
  // Seeds three product groups that differ only in VALEST, so a test picks the stock rule through
  // the group number: 1 blocks on shortage, 2 can be released, 3 does not check. Note 100 is an
  // open sale of company 1, and most tests add their components to it.
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES (1, :DH, 'A VISTA')",
         {{"DH", {kKitDhTop, db::FieldType::DateTime}}});
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST) VALUES (1, 'VALIDA', 'E')");
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST) VALUES (2, 'LIBERA', 'A')");
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST) VALUES (3, 'NAO VALIDA', 'N')");
    Top(1, "V");
    Cab(100);
    // The price table of every product (version 1 of table 0).
    Exec("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (1, 0, :D)", {{"D", {QDate(2000, 1, 1), db::FieldType::Date}}});
  }
  // The tinted-paint registration is global, not part of the fixture. It has to be withdrawn here,
  // or the factory set by one test would change the zero price seen by the next one.
  void TearDown() override {
    RegistroDmSuvinil::Registra(nullptr);
    RegistroDmSuvinil::Libera();
    DmTSITest::TearDown();
  }

 public:
  // The helpers are public because BatchKitRefusals calls them from lambdas through a reference to
  // the fixture class. Protected access through such a reference would not compile inside the
  // class derived for the test.
  void Exec(const char* sql, const KitBinds& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  QVariant Valor(const char* sql, const KitBinds& p = {}) { return dm->dba.SelectValue(QString::fromUtf8(sql), p); }
  // Only inserts. A test that sets the same key a second time has to delete the old row first, as
  // the MULTVLRPRC loop does.
  void ParamL(const char* chave, const char* valor) {
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES (:C, 0, 'L', :V)",
         {{"C", KtS(QLatin1String(chave))}, {"V", KtS(QLatin1String(valor))}});
  }
  // Replaces the row of one key and one user. User 0 is the general row; another code gives that
  // user a row of their own, and both can stand side by side.
  void ParamI(const char* chave, int valor, int codUsu = 0) {
    // The general row of some keys is seeded by the schema.
    Exec("DELETE FROM TSIPAR WHERE CHAVE = :C AND CODUSU = :U", {{"C", KtS(QLatin1String(chave))}, {"U", KtI(codUsu)}});
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES (:C, :U, 'I', :V)",
         {{"C", KtS(QLatin1String(chave))}, {"U", KtI(codUsu)}, {"V", KtI(valor)}});
  }
  void ParamT(const char* chave, const QString& valor) {
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES (:C, 0, 'T', :V)",
         {{"C", KtS(QLatin1String(chave))}, {"V", KtS(valor)}});
  }
  // By default the operation type itself asks for no stock validation, so the product's group
  // decides. STATUSBAIXAEST matters only to products that use a batch status.
  void Top(int codTipOper, const char* tipMov, const char* valEst = "N", const char* statusBaixa = "") {
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, VALEST, STATUSBAIXAEST, ATUALEST) "
         "VALUES (:T, :DH, :M, :V, :S, 'B')",
         {{"T", KtI(codTipOper)}, {"DH", {kKitDhTop, db::FieldType::DateTime}}, {"M", KtS(QLatin1String(tipMov))},
          {"V", KtS(QLatin1String(valEst))}, {"S", KtS(QLatin1String(statusBaixa))}});
  }
  // Writes the header alone, without items. The operation type must exist through Top with the
  // same code. For production notes NUMNOTA carries the batch number, and status "L" stands for a
  // confirmed note against the default "A".
  void Cab(qint64 nuNota, const char* tipMov = "V", int codEmp = 1, int numNota = 0, const char* status = "A",
           QDate dtNeg = QDate(2024, 5, 1), int codTipOper = 1) {
    Exec("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODTIPVENDA, "
         "CODPARC, CODVEND, DTNEG) VALUES (:N, :NN, :E, :T, :DH, :M, :S, 1, 0, 0, :DN)",
         {{"N", KtI(nuNota)}, {"NN", KtI(numNota)}, {"E", KtI(codEmp)}, {"T", KtI(codTipOper)},
          {"DH", {kKitDhTop, db::FieldType::DateTime}}, {"M", KtS(QLatin1String(tipMov))},
          {"S", KtS(QLatin1String(status))}, {"DN", KtD(dtNeg)}});
  }
  // Defaults describe the simplest component: stock-validating group, no locations, no batch or
  // other control, prices with two decimals. Tests name only the fields that differ.
  struct Pro {
    int grupo = 1;
    const char* usaLocal = "N";
    const char* tipContEst = "N";
    int decVlr = 2;
    double pesoLiq = 0;
  };
  // An overload instead of a default argument, since Pro() in the signature would need the member
  // initializers of Pro before the enclosing class is complete, which GCC and Clang reject. Inside
  // a function body the class is already complete.
  void Prod(int codProd) { Prod(codProd, Pro()); }
  void Prod(int codProd, const Pro& p) {
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, ATIVO, USALOCAL, TIPCONTEST, DECVLR, DECQTD, CODVOL, "
         "PESOLIQ) VALUES (:P, 'COMPONENTE', :G, 'S', :L, :T, :D, 4, 'UN', :PL)",
         {{"P", KtI(codProd)}, {"G", KtI(p.grupo)}, {"L", KtS(QLatin1String(p.usaLocal))},
          {"T", KtS(QLatin1String(p.tipContEst))}, {"D", KtI(p.decVlr)}, {"PL", KtF(p.pesoLiq)}});
  }
  // Attaches the price to NUTAB 1, the version of table 0 created in SetUp, for location 0 and
  // blank control. A product without this call has no table price and its components come out at
  // total 0.
  void Preco(int codProd, double preco) {
    Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA) VALUES (1, :P, 0, ' ', :V)",
         {{"P", KtI(codProd)}, {"V", KtF(preco)}});
  }
  // Adds one stock row per company, product, location and control. An invalid date is bound as
  // NULL, not as some default date, so stock without validity stays distinguishable from expired
  // stock.
  void Estoque(int codProd, double qtd, int codLocal = 0, const char* controle = " ", QDate dtVal = QDate(),
               int codEmp = 1) {
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE, RESERVADO, DTVAL) "
         "VALUES (:E, :P, :L, :C, 0, 'N', :Q, 0, :V)",
         {{"E", KtI(codEmp)}, {"P", KtI(codProd)}, {"L", KtI(codLocal)}, {"C", KtS(QLatin1String(controle))},
          {"Q", KtF(qtd)}, {"V", {dtVal.isValid() ? QVariant(QDateTime(dtVal, QTime(0, 0))) : QVariant(),
                                  db::FieldType::DateTime}}});
  }
  // Inserts an item directly, bypassing the kit module. USOPROD tells the roles apart: "V" for a
  // sold item or kit, "D" for a component, "R" for raw material of a production note. Componentes
  // reads only "D", so kits and raw material don't show up in its results.
  void Item(qint64 nuNota, int seq, int codProd, double qtd, double vlrTot = 0, const char* usoProd = "V",
            const char* controle = " ", int codEmp = 1) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, VLRTOT, "
         "VLRDESC, USOPROD) VALUES (:N, :S, :E, :P, 0, :C, 'UN', :Q, :V, 0, :U)",
         {{"N", KtI(nuNota)}, {"S", KtI(seq)}, {"E", KtI(codEmp)}, {"P", KtI(codProd)},
          {"C", KtS(QLatin1String(controle))}, {"Q", KtF(qtd)}, {"V", KtF(vlrTot)}, {"U", KtS(QLatin1String(usoProd))}});
  }
  // Links two items of the same note: the component or raw material is SEQUENCIA, the kit it
  // belongs to is SEQUENCIAORIG. The note number fills both note columns.
  void Vinculo(qint64 nuNota, int seq, int seqOrig) {
    Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES (:N, :S, :N, :O, 0)",
         {{"N", KtI(nuNota)}, {"S", KtI(seq)}, {"O", KtI(seqOrig)}});
  }
  // "sequence:product:quantity:total" of the components of the note.
  QStringList Componentes(qint64 nuNota, const char* colunas = "SEQUENCIA, CODPROD, QTDNEG, VLRTOT") {
    db::Query q(nullptr, &dm->dba);
    // The column list is pasted into the SQL text because a column name can't be a parameter. That
    // is fine for the literals the tests pass. The order by sequence makes the result comparable
    // as a list.
    q.SQL = QStringList{QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = :N AND USOPROD = 'D' ORDER BY SEQUENCIA")
                            .arg(QLatin1String(colunas))};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) {
      QStringList linha;
      // A null column becomes an empty string, so "2:D:S:N:-1:N:" means NUTAB is null. Trimming
      // also drops leading blanks: a control stored as "  3 X 1000 X 2000" is read back as "3 X
      // 1000 X 2000".
      for (int i = 0; i < q.FieldCount(); ++i) linha << q.Fields(i).Value().toString().trimmed();
      r << linha.join(QLatin1Char(':'));
    }
    return r;
  }
  // "component>kit" links of the note.
  QStringList Vinculos(qint64 nuNota) {
    db::Query q(nullptr, &dm->dba);
    // Restricting NUNOTAORIG to the same note leaves out links to items of other notes.
    q.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = :N AND NUNOTAORIG = :N "
                                       "ORDER BY SEQUENCIA, SEQUENCIAORIG")};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) r << QStringLiteral("%1>%2").arg(q.Fields(0).AsInteger()).arg(q.Fields(1).AsInteger());
    return r;
  }
  // A caller's component list.
  struct Linha {
    int codProd;
    double qtd;
    int codLocal = 0;
    const char* controle = " ";
    const char* codVol = "UN";
    double preco = 0;
  };
  // Builds the in-memory source that stands in for a caller's dataset, with the field names the
  // inclusion looks up. The caller owns the table and must keep it alive during the inclusion.
  // Rows are appended in order, so the cursor ends on the last one.
  std::unique_ptr<db::MemoryTable> Lista(const std::vector<Linha>& linhas) {
    auto t = std::make_unique<db::MemoryTable>();
    t->AddField(QStringLiteral("CODPROD"), db::FieldType::Integer);
    t->AddField(QStringLiteral("CODLOCALORIG"), db::FieldType::Integer);
    t->AddField(QStringLiteral("CONTROLE"), db::FieldType::String, 20);
    t->AddField(QStringLiteral("CODVOL"), db::FieldType::String, 2);
    t->AddField(QStringLiteral("QTDNEG"), db::FieldType::Float);
    t->AddField(QStringLiteral("PRECO"), db::FieldType::Float);
    t->Open();
    for (const Linha& l : linhas) {
      t->Append();
      t->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(l.codProd);
      t->FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(l.codLocal);
      t->FieldByName(QStringLiteral("CONTROLE")).SetAsString(QLatin1String(l.controle));
      t->FieldByName(QStringLiteral("CODVOL")).SetAsString(QLatin1String(l.codVol));
      t->FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(l.qtd);
      t->FieldByName(QStringLiteral("PRECO")).SetAsFloat(l.preco);
      t->Post();
    }
    return t;
  }
  // The module reads its settings when made.
  std::unique_ptr<TdmKit> Kit() {
    // The forced reload is needed because the tests write parameters straight to the table. A kit
    // made before a parameter changed keeps its old settings, so such tests ask for a new one.
    CarregarParamComerciais(true);
    return std::make_unique<TdmKit>(*dm);
  }
};

// ---- settings, opening and the shared instance -------------------------------------------

TEST_P(KitNoteChecksE2E, SettingsAreReadAtCreation) {
  {
    auto kit = Kit();
    EXPECT_FALSE(kit->Param.LocDestMPKit.has_value()) << "no row: not set";
    EXPECT_EQ(kit->Param.ColunaCusto, QStringLiteral("CUSREP"));
    EXPECT_FALSE(kit->Param.Rateio4Decimais);
  }
  // Zero is a legal location here, so the setting is an optional: no row gives no value, while a
  // row with 0 gives a value of 0.
  ParamI("LOCDESTMPKIT", 0);
  // Cost type 4 selects the column CUSMEDICM; without the row the default was CUSREP.
  ParamI("KEP-TIPOCUSTO", 4);
  ParamI("LOCALPADRAO", 9, dm->CodUsuLogado);
  // A decoy for a different user. If the lookup ignored the user, 8 could come back instead of 9.
  ParamI("LOCALPADRAO", 8, dm->CodUsuLogado + 1);
  // The list is stored as text, one location per line. The expected {3, 7} shows that it is parsed
  // into numbers and sorted, and that the trailing line break adds no extra entry.
  ParamT("DESCLOCALKIT", QStringLiteral("7\r\n3\r\n"));
  ParamL("EDITMPSOMPRECO", "S");
  // ParamL fills only LOGICO, so the integer part of the same row is added by hand.
  Exec("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'EDITMPSOMPRECO'");
  auto kit = Kit();
  EXPECT_EQ(kit->Param.LocDestMPKit, std::optional<int>(0)) << "a row with 0 is set";
  EXPECT_EQ(kit->Param.ColunaCusto, QStringLiteral("CUSMEDICM"));
  EXPECT_EQ(kit->Param.LocalPadrao, 9) << "the current user's own row";
  EXPECT_EQ(kit->Param.DescLocalKit, (QList<int>{3, 7}));
  EXPECT_TRUE(kit->Param.Rateio4Decimais);
}

TEST_P(KitNoteChecksE2E, AbreNotaGivesTheHighestSequenceAndAnEmptyBuffer) {
  auto kit = Kit();
  // A note without items gives 0, so the first component would be numbered 1.
  EXPECT_EQ(kit->AbreNota(100), 0);
  Prod(1);
  Item(100, 1, 1, 1);
  Item(100, 7, 1, 1);
  // With items 1 and 7 the answer is 7, not the count 2. New components are numbered after the
  // highest sequence, so gaps left by deleted items are not reused.
  EXPECT_EQ(kit->AbreNota(100), 7);
  // The note has two items, yet the item buffer opens with none: it is meant for appending, not
  // for browsing the note.
  EXPECT_TRUE(kit->queTGFITE->IsEmpty());
  EXPECT_EQ(kit->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 100);
  EXPECT_FALSE(kit->queTGFTPV->IsEmpty());
  EXPECT_NE(kit->DataHora, 0);
}

TEST_P(KitNoteChecksE2E, SharedInstanceIsClearedWhenDestroyed) {
  TdmKit* primeira = &DmKit();
  EXPECT_EQ(&DmKit(), primeira);
  delete primeira;
  // After the delete the old pointer is only compared, not dereferenced. The new object may land
  // on the same address, which is why nova is judged by whether it works and not by its address.
  EXPECT_NE(dm->findChild<TdmKit*>(), primeira);
  TdmKit& nova = DmKit();
  EXPECT_EQ(nova.AbreNota(100), 0) << "a new, working instance";
}

// ---- inclusion from a list -----------------------------------------------------------------

TEST_P(KitNoteChecksE2E, ListComponentsAreNumberedPricedAndLinked) {
  Prod(1);
  Prod(2);
  Prod(3);
  // Product 3 has a table price of 4, which would total 8 for two units. The expected 4.5 is
  // therefore 2 x 2.25 from the list, while product 2, with no list price, takes 3 x 1.5 from the
  // table.
  Preco(2, 1.5);
  Preco(3, 4);
  Item(100, 1, 1, 1, 20);
  Estoque(2, 100);
  Estoque(3, 100);
  ParamL("PRECOKIT", "S");
  auto kit = Kit();
  auto lista = Lista({{2, 3}, {3, 2, 0, " ", "UN", 2.25}});
  lista->Last();  // the whole list is included whatever its position
  // Arguments after the note: kit sequence 1, stock effect -1 (takes stock out), then PENDENTE and
  // RESERVA as they should be stored.
  kit->IncluirItensLista(*lista, 100, 1, -1, QStringLiteral("S"), QStringLiteral("N"));
  EXPECT_EQ(Componentes(100), (QStringList{"2:2:3:4.5", "3:3:2:4.5"}))
      << "the table price, or the list's own with PRECOKIT";
  // NUTAB records where the price came from: version 1 for the table price, null when the list
  // supplied it.
  EXPECT_EQ(Componentes(100, "QTDFORMULA, USOPROD, PENDENTE, RESERVA, ATUALESTOQUE, TERCEIROS, NUTAB"),
            (QStringList{"3:D:S:N:-1:N:1", "2:D:S:N:-1:N:"}));
  EXPECT_EQ(Vinculos(100), (QStringList{"2>1", "3>1"}));
  // The total is kept as an integer with four implied decimals: 4.5 + 4.5 = 9.0000, hence 90000.
  EXPECT_EQ(kit->TotalComponentes, 90000);
  EXPECT_EQ(kit->SeqMaiorComponente, 2) << "the first of equal totals";
  EXPECT_FALSE(dm->dba.InTransaction());

  // Kit sequence 0: no links; no stock effect leaves PENDENTE "N".
  auto outra = Lista({{2, 1}});
  // "S" is passed for PENDENTE, but the stock effect of 0 overrides it. The new component is
  // numbered 4, after the two already there.
  kit->IncluirItensLista(*outra, 100, 0, 0, QStringLiteral("S"), QStringLiteral("N"));
  EXPECT_EQ(Componentes(100, "SEQUENCIA, PENDENTE").last(), QStringLiteral("4:N"));
  EXPECT_EQ(Vinculos(100).size(), 2);
}

TEST_P(KitNoteChecksE2E, ComponentLocation) {
  Prod(1, {.usaLocal = "S"});
  Prod(2);
  Top(2, "T");
  Cab(200, "T", 1, 0, "A", QDate(2024, 5, 1), 2);
  ParamI("LOCALPADRAO", 9, dm->CodUsuLogado);
  {
    auto kit = Kit();
    // Three lines for the three rules: product 1 with its own location 5, product 1 with 0 so the
    // default 9 applies, and product 2, which uses no locations, so its 5 is dropped in favour of
    // 0.
    auto lista = Lista({{1, 1, 5}, {1, 1, 0}, {2, 1, 5}});
    kit->IncluirItensLista(*lista, 100, 0, 0, QStringLiteral("N"), QStringLiteral("N"));
    EXPECT_EQ(Componentes(100, "CODLOCALORIG"), (QStringList{"5", "9", "0"}))
        << "the source's, the user's default, none for a product without locations";
  }
  // A fixed destination now beats both the source's location and the user's default, but not on
  // note 200, whose movement is "T". The kit is made anew because the earlier one was created
  // without this setting.
  ParamI("LOCDESTMPKIT", 4);
  auto kit = Kit();
  Exec("DELETE FROM TGFITE");
  for (qint64 nota : {100, 200}) {
    auto lista = Lista({{1, 1, 5}, {1, 1, 0}});
    kit->IncluirItensLista(*lista, nota, 0, 0, QStringLiteral("N"), QStringLiteral("N"));
  }
  EXPECT_EQ(Componentes(100, "CODLOCALORIG"), (QStringList{"4", "4"}));
  EXPECT_EQ(Componentes(200, "CODLOCALORIG"), (QStringList{"5", "9"})) << "a transfer keeps the source's rules";
}

// ---- stock check -----------------------------------------------------------------------------

TEST_P(KitNoteChecksE2E, StockShortageOfAComponent) {
  Prod(1);                  // group validates stock ("E")
  Prod(2, {.grupo = 2});    // group asks for a release ("A")
  Prod(3, {.grupo = 3});    // group does not validate
  Prod(4);                  // no stock row at all: inactive for the routine
  Estoque(1, 2);
  Estoque(2, 2);
  Estoque(3, 0);
  struct Caso {
    const char* nome;
    int codProd;
    double qtd;
    int atualEstoque;
    QString mensagem;  // empty: included
    QString caixa;     // the box shown before an abort
  };
  const QString insuficiente = QStringLiteral("Estoque insuficiente. Este item não será efetivado.");
  // Product 1 has 2 in stock, so asking for 2 is the exact limit and 3 is short by one. The same
  // shortage passes with effect 0 or 1: only taking stock out triggers the check. Product 2 is
  // short as well but goes in, since ACEITACSENHA is not set.
  const std::vector<Caso> casos{
      {"enough", 1, 2, -1, {}, {}},
      {"short, validated", 1, 3, -1, QString(), insuficiente},
      {"short, no stock effect", 1, 3, 0, {}, {}},
      {"short, put in", 1, 3, 1, {}, {}},
      {"short, not validated", 3, 5, -1, {}, {}},
      {"short, releasable without ACEITACSENHA", 2, 5, -1, {}, {}},
      {"inactive", 4, 1, -1, QString(), QStringLiteral("Produto inativo ou inexistente na tabela de Estoque.")},
  };
  auto kit = Kit();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TGFITE");
    // The boxes shown accumulate in the script across cases. Without clearing, the text of an
    // earlier abort would be compared with the next case.
    script.script.shown.clear();
    auto lista = Lista({{c.codProd, c.qtd}});
    bool abortou = false;
    try {
      // Kit sequence 0 keeps links out of it, so the cases differ only by product, quantity and
      // stock effect.
      kit->IncluirItensLista(*lista, 100, 0, c.atualEstoque, QStringLiteral("N"), QStringLiteral("N"));
    } catch (const EAbort&) {
      abortou = true;
    }
    EXPECT_EQ(abortou, !c.caixa.isEmpty());
    EXPECT_EQ(Componentes(100).size(), c.caixa.isEmpty() ? 1 : 0) << "an abort leaves no row of its own transaction";
    EXPECT_EQ(script.script.Texts(), c.caixa.isEmpty() ? QStringList() : QStringList{c.caixa});
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

TEST_P(KitNoteChecksE2E, ReleasableShortageAsksForARelease) {
  Prod(2, {.grupo = 2});
  Estoque(2, 2);
  ParamL("ACEITACSENHA", "S");
  auto kit = Kit();
  int pedidos = 0;
  // Counts how often the request dialog opens. The count must still be 1 at the end: the second
  // inclusion finds a release and doesn't ask again.
  auto ok = dvtest::QuandoModal<TfrmSolicitLibLimite>([&](TfrmSolicitLibLimite& d) {
    ++pedidos;
    d.btnOKClick();
  });
  auto lista = Lista({{2, 5}});
  // Confirming the dialog only files the request; it does not grant it. The inclusion therefore
  // still ends with the shortage message and leaves no component.
  EXPECT_EQ(dvtest::MensagemDe([&] {
              kit->IncluirItensLista(*lista, 100, 0, -1, QStringLiteral("N"), QStringLiteral("N"));
            }),
            QStringLiteral("Estoque insuficiente. Este item não será efetivado."));
  EXPECT_EQ(pedidos, 1);
  EXPECT_TRUE(Componentes(100).isEmpty());

  // A release of the shortage (3 of 5 wanted, 2 available) lets it pass.
  Exec("DELETE FROM TSILIB");
  // The released 3 equals the shortage exactly (5 wanted - 2 in stock). The row refers to the note
  // by NUCHAVE and is not marked as refused.
  Exec("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRLIBERADO, REPROVADO) "
       "VALUES (100, 'TGFCAB', 10, 1, 3, 'N')");
  lista->First();
  kit->IncluirItensLista(*lista, 100, 0, -1, QStringLiteral("N"), QStringLiteral("N"));
  // The total is 0 because product 2 has no table price; this test is about the row getting in at
  // all.
  EXPECT_EQ(Componentes(100), (QStringList{"1:2:5:0"}));
  EXPECT_EQ(pedidos, 1);
}

TEST_P(KitNoteChecksE2E, ShortageOfTheSecondLineLeavesOnlyTheReleaseRequest) {
  Prod(1);                // validates stock, enough of it
  Prod(2, {.grupo = 2});  // asks for a release
  Estoque(1, 10);
  Estoque(2, 2);
  ParamL("ACEITACSENHA", "S");
  auto kit = Kit();
  // Runs the same shortage with and without an outer transaction, because the rollback differs: on
  // its own the inclusion ends its transaction, inside another it must leave that one open.
  for (const bool chamador : {false, true}) {
    SCOPED_TRACE(chamador ? "inside the caller's transaction" : "in the inclusion's own transaction");
    Exec("DELETE FROM TSILIB");
    auto ok = dvtest::QuandoModal<TfrmSolicitLibLimite>([](TfrmSolicitLibLimite& d) { d.btnOKClick(); });
    // The first line has plenty of stock and is accepted before the second fails. That makes the
    // later check for zero components meaningful.
    auto lista = Lista({{1, 1}, {2, 5}});
    std::optional<db::Transaction> externa;
    // The optional lets one loop body cover both modes: the transaction exists only in the second
    // pass, and the test rolls it back before looking at what survived.
    if (chamador) externa.emplace(dm->dba);
    EXPECT_EQ(dvtest::MensagemDe([&] {
                kit->IncluirItensLista(*lista, 100, 0, -1, QStringLiteral("N"), QStringLiteral("N"));
              }),
              QStringLiteral("Estoque insuficiente. Este item não será efetivado."));
    if (externa) {
      // The caller's transaction is still the caller's to end.
      EXPECT_TRUE(dm->dba.InTransaction());
      externa->Rollback();
    }
    EXPECT_FALSE(dm->dba.InTransaction());
    // Neither the first component nor its link stays ...
    EXPECT_TRUE(Componentes(100).isEmpty());
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 100").toInt(), 0);
    // ... only the request, stored and pending for the liberators (another
    // session sees it).
    auto outra = Outra();
    // A separate session sees only committed data, so finding the row proves that the request
    // outlives the rollback of the components. VLRATUAL 3 is 5 wanted less 2 available, and an
    // empty DHLIB marks it as not yet released.
    EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 100 AND TABELA = 'TGFCAB'"
                                                " AND EVENTO = 10 AND DHLIB IS NULL AND VLRATUAL = 3"))
                  .toInt(),
              1);
    // One row in the whole table also shows that the first, sufficiently stocked line filed no
    // request.
    EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB")).toInt(), 1);
  }
}

TEST_P(KitNoteChecksE2E, ErrorInsideTheCallersTransactionLeavesItToTheCaller) {
  Prod(1);
  Prod(4);
  Estoque(1, 10);
  auto kit = Kit();
  // Product 1 goes in first; product 4 has no stock row and aborts on the second line, so there is
  // something of the inclusion's own to undo.
  auto lista = Lista({{1, 1}, {4, 1}});
  const db::TransactionTicket t = dm->dba.StartTransaction();
  // Written as a sold item, usage "V", at sequence 50, so Componentes does not count it and the
  // query on that sequence can tell it apart from the inclusion's rows.
  Item(100, 50, 1, 1);  // the caller's own pending row
  EXPECT_THROW(kit->IncluirItensLista(*lista, 100, 0, -1, QStringLiteral("N"), QStringLiteral("N")), EAbort);
  // The inclusion undid its own rows; the caller's row and transaction stay.
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_TRUE(Componentes(100).isEmpty());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 50").toInt(), 1);
  // The ticket from StartTransaction is still valid here, which would not hold if the inclusion
  // had ended the caller's transaction. The caller's row then disappears with it.
  dm->dba.Rollback(t);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 100").toInt(), 0);
}

// ---- pricing ---------------------------------------------------------------------------------

TEST_P(KitNoteChecksE2E, AlternativeUnitPriceKeepsTheProductsDecimals) {
  Prod(1);
  Preco(1, 1.25);
  // The unit CX doubles the price and leaves the quantity as it is: 1.25 x 2 = 2.50 a unit, and 2
  // units total 5.
  Exec("INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, MULTIPVLR, ATIVO) VALUES (1, 'CX', ' ', 1, 2, 'S')");
  for (const char* mult : {"N", "S"}) {
    SCOPED_TRACE(mult);
    Exec("DELETE FROM TGFITE");
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'MULTVLRPRC'");
    ParamL("MULTVLRPRC", mult);
    auto kit = Kit();
    auto lista = Lista({{1, 2, 0, " ", "CX"}, {1, 2, 0, " ", "UN"}});
    kit->IncluirItensLista(*lista, 100, 0, 0, QStringLiteral("N"), QStringLiteral("N"));
    // MULTVLRPRC changes only VLRCUS of the CX line, which is 2.50 with "S" and 1.25 with "N". The
    // unit price and total stay the same, and the UN line is not affected at all.
    EXPECT_EQ(Componentes(100, "CODVOL, VLRUNIT, VLRCUS, VLRTOT"),
              (QStringList{QStringLiteral("CX:2.5:%1:5").arg(*mult == 'S' ? "2.5" : "1.25"), "UN:1.25:1.25:2.5"}));
  }
}

TEST_P(KitNoteChecksE2E, NegotiationTypeRatesOnTheUnitPrice) {
  Prod(1);
  Preco(1, 20);
  struct Caso {
    const char* tipTaxa;
    const char* tipJuro;
    const char* esperado;  // VLRUNIT:VLRDESC
  };
  // A rate of 10 on a price of 20 is worth 2. With TIPJURO "I" it goes into the unit price, up to
  // 22 for "U" or down to 18 for "E". With "O" the price stays at 20: "E" shows the 2 as a
  // discount, while "U" leaves no trace on the item.
  for (const Caso& c : {Caso{"U", "I", "22:0"}, Caso{"E", "I", "18:0"}, Caso{"E", "O", "20:2"}, Caso{"U", "O", "20:0"}}) {
    SCOPED_TRACE(std::string(c.tipTaxa) + c.tipJuro);
    Exec("DELETE FROM TGFITE");
    Exec("UPDATE TGFTPV SET TIPTAXA = :T, TIPJURO = :J, TAXAJURO = 10",
         {{"T", KtS(QLatin1String(c.tipTaxa))}, {"J", KtS(QLatin1String(c.tipJuro))}});
    auto kit = Kit();
    auto lista = Lista({{1, 1}});
    kit->IncluirItensLista(*lista, 100, 0, 0, QStringLiteral("N"), QStringLiteral("N"));
    EXPECT_EQ(Componentes(100, "VLRUNIT, VLRDESC"), QStringList{QLatin1String(c.esperado)});
  }
}

TEST_P(KitNoteChecksE2E, ZeroPriceWithTintedPaintAvailable) {
  Prod(1);
  auto kit = Kit();
  auto lista = Lista({{1, 1}});
  kit->IncluirItensLista(*lista, 100, 0, 0, QStringLiteral("N"), QStringLiteral("N"));
  // Registered after the first inclusion and with the same kit, so availability is looked up at
  // inclusion time, not read when the kit is made. The unpriced product then gets 0.01 instead of
  // 0.
  RegistroDmSuvinil::Registra([] { return new KitTintaDisponivel; });
  lista->First();
  kit->IncluirItensLista(*lista, 100, 0, 0, QStringLiteral("N"), QStringLiteral("N"));
  EXPECT_EQ(Componentes(100, "VLRTOT"), (QStringList{"0", "0.01"}));
}

TEST_P(KitNoteChecksE2E, CostPriceModeAndCost) {
  Prod(1);
  Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSREP, CUSGER) "
       "VALUES (1, 1, 0, ' ', :D, 3, 7)", {{"D", KtD(QDate(2024, 1, 1))}});
  // Both cost rows are dated before the note, 1 May 2024, and the March one wins. Every value
  // differs from January's, so a wrong row would show in the result.
  Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSREP, CUSGER) "
       "VALUES (1, 1, 0, ' ', :D, 4, 8)", {{"D", KtD(QDate(2024, 3, 1))}});
  Exec("INSERT INTO TGFFCP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, FORMPRINCIPAL) VALUES (50, 0, ' ', 1, 'S')");
  Exec("INSERT INTO TGFICP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, CODMATPRIMA, QTDMISTURA, CODVOL) "
       "VALUES (50, 0, ' ', 1, 1, 2, 'UN')");
  auto kit = Kit();
  EXPECT_TRUE(kit->ExplodeFormula(50, 100, 0, QStringLiteral(" "), QStringLiteral("N"), QStringLiteral("N"),
                                  QStringLiteral("LUCRO"), 0, 0, 1));
  // CUSTO is 4 from CUSREP, the default cost column, since KEP-TIPOCUSTO is not set. The price is
  // 8 from CUSGER, and two units per kit total 16.
  EXPECT_EQ(Componentes(100, "CUSTO, VLRUNIT, VLRTOT"), QStringList{"4:8:16"})
      << "CUSTO from the latest row's KEP-TIPOCUSTO column; the price from the mode's letter";
}

// ---- formulas --------------------------------------------------------------------------------

TEST_P(KitNoteChecksE2E, FormulaExplosion) {
  Prod(1);
  Prod(2);
  Preco(1, 1);
  Preco(2, 1);
  Item(100, 1, 50, 3, 0);
  // Variations of product 50: location 0, control " " only; the main one is 2.
  Exec("INSERT INTO TGFFCP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, FORMPRINCIPAL) VALUES (50, 0, ' ', 1, 'N')");
  // Variation 2 is marked as the main one, and the two variations use different materials. Picking
  // variation 1 by mistake would give product 1 with 27 units instead of product 2 with 1.5.
  Exec("INSERT INTO TGFFCP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, FORMPRINCIPAL) VALUES (50, 0, ' ', 2, 'S')");
  Exec("INSERT INTO TGFICP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, CODMATPRIMA, QTDMISTURA, CODVOL) "
       "VALUES (50, 0, ' ', 1, 1, 9, 'UN')");
  Exec("INSERT INTO TGFICP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, CODMATPRIMA, QTDMISTURA, CODVOL) "
       "VALUES (50, 0, ' ', 2, 2, 0.5, 'UN')");
  auto kit = Kit();
  // A product without a formula returns false and raises nothing, so a caller can test for a kit
  // simply by trying.
  EXPECT_FALSE(kit->ExplodeFormula(51, 100, 3, QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("N"),
                                   QStringLiteral("P"), 1, 0, 3));
  // Asked for location 3 and control "A": falls back to " ", then to 0.
  EXPECT_TRUE(kit->ExplodeFormula(50, 100, 3, QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("S"),
                                  QStringLiteral("P"), 1, -1, 3));
  // Half a unit per kit times 3 kits gives 1.5. The effect asked for was -1, but the reservation
  // turns it into 1. Product 2 has no stock row, which a withdrawal would have refused; putting
  // stock in is not checked.
  EXPECT_EQ(Componentes(100, "SEQUENCIA, CODPROD, QTDNEG, ATUALESTOQUE, RESERVA"), QStringList{"2:2:1.5:1:S"})
      << "the main variation, times the kit quantity; a reservation puts stock in";
  EXPECT_EQ(Vinculos(100), QStringList{"2>1"});
  // Formula mode is a state of the module and must be off again afterwards, since IncluirItens
  // refuses to divide quantities while it is on.
  EXPECT_FALSE(kit->ModoFormula);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(KitNoteChecksE2E, FormulaComponentTakesACandidateLocation) {
  Prod(1, {.usaLocal = "S"});
  Exec("UPDATE TGFPRO SET USASTATUSLOTE = 'S'");
  // Operation type 3 carries the batch status "Q". It reaches the component and the location query
  // only because the product has USASTATUSLOTE set.
  Top(3, "V", "N", "Q");
  Cab(300, "V", 1, 0, "A", QDate(2024, 5, 1), 3);
  // Variation 0 has no TGFFCP row and is still found. CODLOCALMP 0 means the formula names no
  // location, so one has to be chosen.
  Exec("INSERT INTO TGFICP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, CODMATPRIMA, QTDMISTURA, CODVOL, CODLOCALMP) "
       "VALUES (50, 0, ' ', 0, 1, 1, 'UN', 0)");
  Estoque(1, 0, 3);
  Estoque(1, 4, 5);
  db::Query locais(nullptr, &dm->dba);
  // The caller supplies the candidates, and the explosion fills CODEMP, CODPROD and STATUSLOTE.
  // The ordering matters, because the first suitable row is taken.
  locais.SQL = QStringList{QStringLiteral("SELECT CODLOCAL, ESTOQUE FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = "
                                          ":CODPROD AND :STATUSLOTE <> '' ORDER BY CODLOCAL")};
  ParamI("LOCALPADRAO", 9, dm->CodUsuLogado);
  auto kit = Kit();
  auto explode = [&](db::Query* q) {
    kit->ExplodeFormula(50, 300, 0, QStringLiteral(" "), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("P"),
                        0, 0, 1, q);
  };
  // Three runs over the same note: location 3 is empty and 5 holds 4, so 5 is taken; once all
  // stock is 0 the first candidate, 3, is used; with no query the user's default 9 applies and no
  // batch status is stored.
  explode(&locais);
  Exec("UPDATE TGFEST SET ESTOQUE = 0");
  explode(&locais);
  explode(nullptr);
  EXPECT_EQ(Componentes(300, "CODLOCALORIG, STATUSLOTE"), (QStringList{"5:Q", "3:Q", "9:"}))
      << "the first with stock, else the first; without the query the user's default";
  // The query keeps the last value bound to it, which shows that the status was passed as a
  // parameter and not just written to the item.
  EXPECT_EQ(locais.ParamByName(QStringLiteral("STATUSLOTE")).AsString(), QStringLiteral("Q"));
}

TEST_P(KitNoteChecksE2E, FormulaModeRefusesDivision) {
  Prod(1);
  auto kit = Kit();
  auto lista = Lista({{1, 1}});
  // Fonte only borrows the list, which stays owned by the test. This test drives IncluirItens
  // directly, so it must set both the source and the mode that the other tests leave to the
  // module.
  kit->Fonte = lista.get();
  kit->ModoFormula = true;
  EXPECT_EQ(dvtest::MensagemDe([&] {
              // The final true asks for the quantity to be divided, which formula mode rejects
              // before a component is written.
              kit->IncluirItens(100, 0, 1, QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("P"), 0, true);
            }),
            QStringLiteral("Não preparado para dividir quantidade quando parâmetro '#13''Explode Componentes na aba "
                           "de MP' estiver ligado."));
  EXPECT_TRUE(Componentes(100).isEmpty());
}

TEST_P(KitNoteChecksE2E, WidthByLengthIntoWeight) {
  struct Caso {
    QString controle;
    double qtd, peso;
    QString controleFinal;
    double qtdFinal;
  };
  // First case: 1000 x 2000 / 1,000,000 = 2, times 3 pieces, times weight 1.5 = 9. Second: 0.5 x 2
  // x 4 = 4. The piece count is put in front, padded to three places. A control that already has
  // three parts, or a blank one, comes back unchanged, so converting twice does no harm.
  for (const Caso& c : {Caso{QStringLiteral("1000 X 2000"), 3, 1.5, QStringLiteral("  3 X 1000 X 2000"), 9},
                        Caso{QStringLiteral(" 500x1000 "), 2, 4, QStringLiteral("  2 X 500 X 1000"), 4},
                        Caso{QStringLiteral("3 X 1000 X 2000"), 3, 1.5, QStringLiteral("3 X 1000 X 2000"), 3},
                        Caso{QStringLiteral("  "), 3, 1.5, QStringLiteral("  "), 3}}) {
    SCOPED_TRACE(c.controle.toStdString());
    QString controle = c.controle;
    double qtd = c.qtd;
    // Control and quantity are changed in place, so the case's values are copied into locals
    // first.
    TdmKit::ConverteM2Kg(controle, qtd, c.peso);
    EXPECT_EQ(controle, c.controleFinal);
    EXPECT_DOUBLE_EQ(qtd, c.qtdFinal);
  }
  // A dimension that is not a number raises an exception instead of being counted as zero.
  QString ruim = QStringLiteral("10A X 20");
  double qtd = 1;
  EXPECT_THROW(TdmKit::ConverteM2Kg(ruim, qtd, 1), Exception);
}

TEST_P(KitNoteChecksE2E, FormulaConvertsWidthByLengthWithConvM2Kg) {
  Prod(1, {.tipContEst = "I", .pesoLiq = 1.5});
  Exec("INSERT INTO TGFICP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, CODMATPRIMA, QTDMISTURA, CODVOL, CONTROLEMP) "
       "VALUES (50, 0, ' ', 0, 1, 3, 'UN', '1000 X 2000')");
  ParamL("CONVM2KG", "S");
  auto kit = Kit();
  EXPECT_TRUE(kit->ExplodeFormula(50, 100, 0, QStringLiteral(" "), QStringLiteral("N"), QStringLiteral("N"),
                                  QStringLiteral("P"), 0, 0, 1));
  // The quantity of 3 from the formula becomes 9 through the product's net weight of 1.5, and
  // QTDFORMULA receives the converted value too.
  EXPECT_EQ(Componentes(100, "CONTROLE, QTDNEG, QTDFORMULA"), QStringList{"3 X 1000 X 2000:9:9"});
}

// ---- automatic batches -------------------------------------------------------------------------

TEST_P(KitNoteChecksE2E, AutomaticBatchesOldestFirst) {
  Prod(1, {.tipContEst = "L"});
  Preco(1, 2);
  const QDate hoje = QDate::currentDate();
  // The later batch is inserted first, so taking L1 before L2 must come from the expiry date and
  // not from the insertion order.
  Estoque(1, 4, 0, "L2", hoje.addDays(20));
  Estoque(1, 5, 0, "L1", hoje.addDays(10));
  // Three decoys with 50 units each: expired, in a location listed in DESCLOCALKIT, and in another
  // company. Each has an earlier date than L1, so failing to exclude any one of them would put it
  // first and cover the whole quantity.
  Estoque(1, 50, 0, "VENCIDO", hoje.addDays(-1));
  Estoque(1, 50, 7, "FORA", hoje.addDays(1));
  Estoque(1, 50, 0, "OUTRAEMP", hoje.addDays(1), 2);
  Item(100, 1, 50, 1);
  ParamL("LOTAUTKIT", "S");
  ParamT("DESCLOCALKIT", QStringLiteral("7"));
  auto kit = Kit();
  auto lista = Lista({{1, 7}});
  kit->IncluirItensLista(*lista, 100, 1, -1, QStringLiteral("N"), QStringLiteral("N"));
  // Seven wanted: L1 gives all of its 5 and L2 the remaining 2. One list line thus becomes two
  // components, each with its own batch, quantity and price, and each linked to the kit.
  EXPECT_EQ(Componentes(100, "SEQUENCIA, CONTROLE, QTDNEG, QTDFORMULA, VLRTOT"),
            (QStringList{"2:L1:5:5:10", "3:L2:2:2:4"}));
  EXPECT_EQ(Vinculos(100), (QStringList{"2>1", "3>1"}));
  EXPECT_EQ(kit->DescricaoLiberacao(), QStringLiteral("Emp.: 1 Prod.:  Controle: L2")) << "the last row included";

  // Not enough: the inclusion's own transaction is undone.
  Exec("DELETE FROM TGFITE WHERE USOPROD = 'D'");
  Exec("DELETE FROM TGFVAR");
  // Ten are wanted against 5 + 4 = 9 usable. The batches already assigned must be undone too, so
  // neither components nor links may remain.
  auto muito = Lista({{1, 10}});
  EXPECT_EQ(dvtest::MensagemDe([&] {
              kit->IncluirItensLista(*muito, 100, 1, -1, QStringLiteral("N"), QStringLiteral("N"));
            }),
            QStringLiteral("Não existe estoque suficiente para MP: 1"));
  EXPECT_TRUE(Componentes(100).isEmpty());
  EXPECT_TRUE(Vinculos(100).isEmpty());

  Exec("DELETE FROM TGFEST WHERE CODLOCAL = 0");
  muito->First();
  EXPECT_EQ(dvtest::MensagemDe([&] {
              kit->IncluirItensLista(*muito, 100, 1, -1, QStringLiteral("N"), QStringLiteral("N"));
            }),
            QStringLiteral("Não existe estoque suficiente para MP: 1"))
      << "no batch outside the left-out location";
}

TEST_P(KitNoteChecksE2E, AutomaticBatchesNeedAProductThatValidatesStock) {
  // Group 2 can be released on shortage and is not strict, and automatic batches demand strict
  // validation. The refusal comes even though only one unit is asked for.
  Prod(1, {.grupo = 2, .tipContEst = "L"});
  ParamL("LOTAUTKIT", "S");
  auto kit = Kit();
  auto lista = Lista({{1, 1}});
  EXPECT_EQ(dvtest::MensagemDe([&] {
              kit->IncluirItensLista(*lista, 100, 0, -1, QStringLiteral("N"), QStringLiteral("N"));
            }),
            QStringLiteral("Rotina preparada para ser utilizada com produtos que validem estoque."));
}

// ---- batch kits ----------------------------------------------------------------------------------

class KitLoteNoteChecksE2E : public KitNoteChecksE2E {
 protected:
  // Adds what a batch kit needs to the base data: product 50 under batch control, two priced raw
  // materials with ample stock, and operation type 9 for production notes.
  void SetUp() override {
    KitNoteChecksE2E::SetUp();
    Prod(50, {.tipContEst = "L"});  // the kit
    Prod(1);
    Prod(2);
    Preco(1, 3);
    Preco(2, 1);
    Estoque(1, 1000);
    Estoque(2, 1000);
    Top(9, "F");
  }

 public:
  // A confirmed production note of batch `lote` that made `produzido` of the
  // kit from 10 of product 1 and 5 of product 2.
  void Producao(qint64 nuNota, int lote, int codEmp, QDate dtNeg, double produzido = 4) {
    // The batch is stored as the note number, which is how the explosion finds the production note
    // from the kit's control. The links tie both raw materials to item 1; without them the kit
    // counts as not made in that note.
    Cab(nuNota, "F", codEmp, lote, "L", dtNeg, 9);
    Item(nuNota, 1, 50, produzido, 0, "V", " ", codEmp);
    Item(nuNota, 2, 1, 10, 0, "R", " ", codEmp);
    Item(nuNota, 3, 2, 5, 0, "R", " ", codEmp);
    Vinculo(nuNota, 2, 1);
    Vinculo(nuNota, 3, 1);
  }
};

TEST_P(KitLoteNoteChecksE2E, ComponentsScaledToTheQuantitySold) {
  Producao(900, 77, 1, QDate(2024, 4, 1));
  Item(100, 1, 50, 2, 20, "V", "77");
  auto kit = Kit();
  QString etapa = QStringLiteral("Kit");
  // The kit sold is 2 of the 4 produced, so the materials are halved: 10 becomes 5 and 5 becomes
  // 2.5. Mode "B" takes the components out of stock.
  kit->ExplodeKitLote(100, QStringLiteral("B"), etapa);
  EXPECT_EQ(Componentes(100, "SEQUENCIA, CODPROD, QTDNEG, ATUALESTOQUE"), (QStringList{"2:1:5:-1", "3:2:2.5:-1"}));
  EXPECT_EQ(Vinculos(100), (QStringList{"2>1", "3>1"}));
  // The step text is updated as the explosion advances, so after a failure the caller can tell how
  // far it got.
  EXPECT_EQ(etapa, QStringLiteral("Kit - queSoma"));
  // 15 and 2.50 at table prices, brought to the kit's 20.
  EXPECT_EQ(Componentes(100, "VLRTOT, VLRUNIT"), (QStringList{"17.14:3.43", "2.86:1.14"}));
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = 100 AND USOPROD = 'D'").toDouble(), 20);
}

TEST_P(KitLoteNoteChecksE2E, ProductionNoteOfTheKitsCompany) {
  // The two notes made different quantities, so the result reveals which was used: note 901 gives
  // 10 x 2 / 4 = 5, note 900 gives 10 x 2 / 2 = 10. The kit's own company goes before the later
  // date.
  Producao(900, 77, 2, QDate(2024, 4, 10), 2);   // newest, other company
  Producao(901, 77, 1, QDate(2024, 4, 1), 4);    // the kit's company
  Item(100, 1, 50, 2, 0, "V", "77");
  auto kit = Kit();
  QString etapa;
  kit->ExplodeKitLote(100, QStringLiteral("E"), etapa);
  EXPECT_EQ(Componentes(100, "CODPROD, QTDNEG, ATUALESTOQUE"), (QStringList{"1:5:1", "2:2.5:1"}));

  // Kit of company 3: none there, the newest is used.
  Exec("DELETE FROM TGFITE WHERE NUNOTA = 100");
  Exec("DELETE FROM TGFVAR WHERE NUNOTA = 100");
  Item(100, 1, 50, 2, 0, "V", "77", 3);
  // Mode "X" leaves stock alone (effect 0), while "E" above put it in (effect 1).
  kit->ExplodeKitLote(100, QStringLiteral("X"), etapa);
  EXPECT_EQ(Componentes(100, "CODPROD, QTDNEG, ATUALESTOQUE"), (QStringList{"1:10:0", "2:5:0"}));
}

TEST_P(KitLoteNoteChecksE2E, RevaluationGivesTheRestToTheLargestComponent) {
  Producao(900, 77, 1, QDate(2024, 4, 1), 1);
  // Makes the three raw materials equal in quantity, and the next steps make them equal in price.
  // Every component then ties for largest, and the lowest sequence has to win.
  Exec("UPDATE TGFITE SET QTDNEG = 1 WHERE NUNOTA = 900 AND SEQUENCIA > 1");
  Item(900, 4, 2, 1, 0, "R");
  Vinculo(900, 4, 1);
  Exec("UPDATE TGFEXC SET VLRVENDA = 3");
  // Three components of 3 each (9) brought to 10: 3.33 each, the first
  // takes the rest (3.34).
  Item(100, 1, 50, 1, 10, "V", "77");
  auto kit = Kit();
  QString etapa;
  kit->ExplodeKitLote(100, QStringLiteral("B"), etapa);
  // Rounded shares add up to 3 x 3.33 = 9.99. The missing 0.01 goes to a single component, so the
  // sum matches the kit's 10 exactly.
  EXPECT_EQ(Componentes(100, "SEQUENCIA, VLRTOT"), (QStringList{"2:3.34", "3:3.33", "4:3.33"}))
      << Componentes(100).join(QLatin1Char(' ')).toStdString();
}

TEST_P(KitLoteNoteChecksE2E, DiscountSpreadAndNoRevaluationWhenEqual) {
  Producao(900, 77, 1, QDate(2024, 4, 1), 4);
  // Components at table prices: 5 x 3 = 15 and 2.5 x 1 = 2.50.
  Item(100, 1, 50, 2, 17.5, "V", "77");
  auto kit = Kit();
  QString etapa;
  // The last two arguments are the kit's discount as a value and as a percentage, both zero here.
  // The value of 17.5 equals the components' sum, so there is nothing to revalue.
  kit->ExplodeItens(77, 100, 1, 50, 1, -1, 2, 17.5, etapa, 0, 0);
  EXPECT_EQ(Componentes(100, "VLRTOT, VLRUNIT, VLRDESC, PERCDESC"), (QStringList{"15:3:0:", "2.5:1:0:"}))
      << "equal values and no discount: the rows stay as priced";

  kit->ExplodeItens(77, 100, 1, 50, 1, -1, 2, 17.5, etapa, 1.75, 10);
  // The second call replaces the first one's rows, so there are still two. The discount is spread
  // in proportion, 1.5 + 0.25 = 1.75, and the totals before discount don't change.
  EXPECT_EQ(Componentes(100, "VLRTOT, VLRDESC, PERCDESC"), (QStringList{"15:1.5:10", "2.5:0.25:10"}));
}

TEST_P(KitLoteNoteChecksE2E, ReexplosionKeepsTheOtherKitsComponents) {
  Producao(900, 77, 1, QDate(2024, 4, 1));
  Prod(60);
  Prod(3);
  // Another kit of the note with its own component.
  Item(100, 1, 60, 1, 0, "V");
  Item(100, 2, 3, 1, 0, "D");
  Vinculo(100, 2, 1);
  Item(100, 3, 50, 2, 0, "V", "77");
  auto kit = Kit();
  QString etapa;
  // Exploded twice on purpose: the second run must remove only the components linked to the batch
  // kit and build them again, without doubling them.
  kit->ExplodeKitLote(100, QStringLiteral("B"), etapa);
  kit->ExplodeKitLote(100, QStringLiteral("B"), etapa);
  // The new components are 4 and 5 after both runs, because once the old ones are gone the highest
  // sequence is the kit's own 3. Component 2 belongs to product 60, which is not batch controlled,
  // and is left alone.
  EXPECT_EQ(Componentes(100, "SEQUENCIA, CODPROD"), (QStringList{"2:3", "4:1", "5:2"}));
  EXPECT_EQ(Vinculos(100), (QStringList{"2>1", "4>3", "5>3"}));
}

TEST_P(KitLoteNoteChecksE2E, BatchKitRefusals) {
  struct Caso {
    const char* nome;
    // Each case prepares its own note through the fixture's helpers, so the table can hold the
    // setup next to the expected message and step.
    std::function<void(KitLoteNoteChecksE2E&)> monta;
    QString mensagem;
    QString etapa;
  };
  const std::vector<Caso> casos{
      {"no batch-controlled item", [](KitLoteNoteChecksE2E& t) { t.Item(100, 1, 1, 1); }, QString(), QString()},
      {"two kits",
       [](KitLoteNoteChecksE2E& t) {
         t.Item(100, 1, 50, 1, 0, "V", "77");
         t.Item(100, 2, 50, 1, 0, "V", "78");
       },
       QStringLiteral("Só pode ter um kit por nota."), QString()},
      {"batch not a number", [](KitLoteNoteChecksE2E& t) { t.Item(100, 1, 50, 1, 0, "V", "L77"); },
       QStringLiteral("Lote inválido."), QString()},
      {"no production note",
       [](KitLoteNoteChecksE2E& t) {
         // The number matches batch 77, but status "A" disqualifies the note, so the search ends
         // as if the batch did not exist.
         t.Cab(900, "F", 1, 77, "A", QDate(2024, 4, 1), 9);  // not confirmed
         t.Item(100, 1, 50, 1, 0, "V", "77");
       },
       QStringLiteral("Lote não encontrado."), QStringLiteral("Kit - queNUNOTAPROD")},
      {"kit not made there",
       [](KitLoteNoteChecksE2E& t) {
         t.Producao(900, 77, 1, QDate(2024, 4, 1));
         // The items are still there; only the links are gone. This shows that the kit is located
         // through its links, not just by product.
         t.Exec("DELETE FROM TGFVAR WHERE NUNOTA = 900");
         t.Item(100, 1, 50, 1, 0, "V", "77");
       },
       QStringLiteral("Não encontramos o produto 50 na nota de produção."), QStringLiteral("Kit - quePesqPai")},
      {"no raw material",
       [](KitLoteNoteChecksE2E& t) {
         t.Producao(900, 77, 1, QDate(2024, 4, 1));
         // Raw materials with zero quantity count as absent, although their rows and links exist.
         t.Exec("UPDATE TGFITE SET QTDNEG = 0 WHERE NUNOTA = 900 AND SEQUENCIA > 1");
         t.Item(100, 1, 50, 1, 0, "V", "77");
       },
       QStringLiteral("Não encontramos Matéria Prima para o produto 50."), QStringLiteral("Kit - quePesqITE")},
  };
  auto kit = Kit();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TGFITE");
    Exec("DELETE FROM TGFVAR");
    // Header 100 has to survive, since each case adds its items to it.
    Exec("DELETE FROM TGFCAB WHERE NUNOTA <> 100");
    c.monta(*this);
    QString etapa;
    EXPECT_EQ(dvtest::MensagemDe([&] { kit->ExplodeKitLote(100, QStringLiteral("B"), etapa); }), c.mensagem);
    // The step is compared only where one is expected, that is, where the failure comes after the
    // explosion has started searching.
    if (!c.etapa.isEmpty()) EXPECT_EQ(etapa, c.etapa);
    EXPECT_TRUE(Componentes(100).isEmpty());
  }
}

// ---- two workstations ---------------------------------------------------------------------------

class KitServidorNoteChecksE2E : public KitNoteChecksE2E {};

TEST_P(KitServidorNoteChecksE2E, TwoWorkstationsNeverShareASequence) {
  Prod(1);
  Estoque(1, 1000);
  Item(100, 1, 50, 1);
  const QString senha = QStringLiteral("senha de teste");
  // The workstations log in as a real user, so the stored digest must be made from the same name
  // and password that are handed to them.
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)",
       {{"I", KtS(DigestSenha(QStringLiteral("CAIXA1"), senha))}});
  // Each workstation adds thirty components, one inclusion at a time.
  const QStringList args{QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("30")};
  // Both get identical arguments: note 100, kit item 1, thirty components. They compete for the
  // next sequence of the same note for the whole run.
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("KitComponentes"), {args, args});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  // Two workstations times thirty. Fewer would mean that an inclusion was lost.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 100 AND USOPROD = 'D'").toInt(), 60);
  // The 60 components plus the kit item itself make 61 different sequences. A number handed out
  // twice would lower this count.
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT SEQUENCIA) FROM TGFITE WHERE NUNOTA = 100").toInt(), 61);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 100").toInt(), 60);
}

DV_DB_TEST_SUITE(KitNoteChecksE2E);
// The concurrent test is registered for PostgreSQL only, as it needs a server that two separate
// workstations can reach; the other two suites run on both engines.
DV_DB_TEST_SUITE_POSTGRES(KitServidorNoteChecksE2E);
DV_DB_TEST_SUITE(KitLoteNoteChecksE2E);

}  // namespace
