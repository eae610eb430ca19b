// Datasets without a database: the in-memory table, the order of events,
// navigation, field rules, lookup and secret fields and the grid model.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/db/Errors.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/Erros.h"

using namespace db;

namespace {

// Builds an open, empty table that the caller owns. The fourth value of a field definition marks
// it as required, so COLUNA must be filled before a post, while the other three may stay null. The
// grid test addresses columns by this order: COLUNA is 0 and POSICAO is 1.
std::unique_ptr<MemoryTable> Mapping() {
  auto t = std::make_unique<MemoryTable>();
  t->setObjectName(QStringLiteral("rxmDados"));
  t->FieldDefs = {{QStringLiteral("COLUNA"), FieldType::String, 20, true},
                  {QStringLiteral("POSICAO"), FieldType::Integer, 0, false},
                  {QStringLiteral("VALOR"), FieldType::Float, 0, false},
                  {QStringLiteral("DATA"), FieldType::Date, 0, false}};
  t->Open();
  return t;
}

// Adds a row at the end and leaves the cursor on it in browse mode. VALOR and DATA stay unset.
// COLUNA has to be set before Post because Mapping declares it as required.
void AddRow(DataSet& t, const QString& col, int pos) {
  t.Append();
  t.FieldByName("COLUNA").SetAsString(col);
  t.FieldByName("POSICAO").SetAsInteger(pos);
  t.Post();
}

TEST(DbDataSet, EventsFireInDocumentedOrder) {
  MemoryTable t;
  t.FieldDefs = {{QStringLiteral("A"), FieldType::String, 10, false}};
  QStringList log;
  // The returned handler copies the pointer n, since n is gone once rec returns, but shares log by
  // reference. The literals it points to live as long as the program.
  auto rec = [&](const char* n) { return [&log, n](DataSet&) { log << n; }; };
  t.BeforeOpen = rec("BeforeOpen");
  t.AfterOpen = rec("AfterOpen");
  t.BeforeInsert = rec("BeforeInsert");
  t.OnNewRecord = rec("OnNewRecord");
  t.AfterInsert = rec("AfterInsert");
  t.BeforeScroll = rec("BeforeScroll");
  t.AfterScroll = rec("AfterScroll");
  t.BeforePost = rec("BeforePost");
  t.AfterPost = rec("AfterPost");
  t.BeforeEdit = rec("BeforeEdit");
  t.AfterEdit = rec("AfterEdit");
  t.BeforeCancel = rec("BeforeCancel");
  t.AfterCancel = rec("AfterCancel");
  t.BeforeDelete = rec("BeforeDelete");
  t.AfterDelete = rec("AfterDelete");
  t.BeforeClose = rec("BeforeClose");
  t.AfterClose = rec("AfterClose");
  t.Open();
  // Opening an empty table still reports AfterScroll, though without a BeforeScroll. The
  // parentheses round the QStringList keep the commas within its braces from splitting the macro
  // arguments.
  EXPECT_EQ(log, (QStringList{"BeforeOpen", "AfterOpen", "AfterScroll"}));
  log.clear();
  // BeforeInsert comes before the cursor moves, so a handler can still refuse the insert.
  // OnNewRecord runs ahead of AfterInsert, which means values it fills in are already there for
  // AfterInsert and AfterScroll.
  t.Append();
  EXPECT_EQ(log, (QStringList{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
  log.clear();
  t.FieldByName("A").SetAsString("x");
  // The cursor stays on the row being posted, so no scroll events are expected here, unlike at
  // Append.
  t.Post();
  EXPECT_EQ(log, (QStringList{"BeforePost", "AfterPost"}));
  log.clear();
  t.Edit();
  t.Cancel();
  EXPECT_EQ(log, (QStringList{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
  log.clear();
  // This removes the sole row, yet both scroll events fire. BeforeScroll comes before AfterDelete,
  // so the scroll pair encloses the end of the delete and does not follow it.
  t.Delete();
  EXPECT_EQ(log, (QStringList{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  log.clear();
  t.Close();
  EXPECT_EQ(log, (QStringList{"BeforeClose", "AfterClose"}));
}

TEST(DbDataSet, ThrowingBeforeHandlerAbortsTheStep) {
  auto t = Mapping();
  AddRow(*t, "A", 1);
  // The exception reaches the caller of Delete, and the row must still be there afterwards. The
  // handler therefore has to run before the row is removed.
  t->BeforeDelete = [](DataSet&) { throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso.")); };
  EXPECT_THROW(t->Delete(), Exception);
  EXPECT_EQ(t->RecordCount(), 1);
  // The refusal has to come before the dataset leaves browse mode or adds a row. Otherwise the
  // state would read Insert, or the count 2, after the failed Append.
  t->BeforeInsert = [](DataSet&) { throw Exception(QStringLiteral("não")); };
  EXPECT_THROW(t->Append(), Exception);
  EXPECT_EQ(t->State(), DataSetState::Browse);
  EXPECT_EQ(t->RecordCount(), 1);
}

TEST(DbDataSet, NavigationAndBoundaries) {
  auto t = Mapping();
  // An empty table is at its start and its end at once, so a loop that tests Eof first does not
  // enter its body.
  EXPECT_TRUE(t->Eof());
  EXPECT_TRUE(t->Bof());
  for (int i = 1; i <= 3; ++i) AddRow(*t, QStringLiteral("C%1").arg(i), i);
  QStringList seen;
  // Eof turns true when Next finds no further row, not on arrival at the last one; otherwise C3
  // would be skipped. The Next after C3 leaves the cursor where it is, so RecNo is still 3 after
  // the loop.
  for (t->First(); !t->Eof(); t->Next()) seen << t->FieldByName("COLUNA").AsString();
  EXPECT_EQ(seen, (QStringList{"C1", "C2", "C3"}));
  EXPECT_EQ(t->RecNo(), 3);
  // Last leaves the cursor on row 3 with Eof true, so Prior steps to row 2 and not back onto row
  // 3.
  t->Last();
  EXPECT_TRUE(t->Eof());
  t->Prior();
  EXPECT_EQ(t->FieldByName("POSICAO").AsInteger(), 2);
  t->First();
  // Prior on the first row sets Bof and does not move. RecNo counts from 1.
  t->Prior();
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->RecNo(), 1);
}

TEST(DbDataSet, InsertPlacesBeforeCurrentAndUntouchedAppendIsDiscarded) {
  auto t = Mapping();
  AddRow(*t, "A", 1);
  AddRow(*t, "C", 3);
  t->First();
  t->Next();
  // The cursor is on C, so the new row goes between A and C. Append would have put it after C.
  t->Insert();
  t->FieldByName("COLUNA").SetAsString("B");
  t->Post();
  QStringList seen;
  for (t->First(); !t->Eof(); t->Next()) seen << t->FieldByName("COLUNA").AsString();
  EXPECT_EQ(seen, (QStringList{"A", "B", "C"}));
  // Moving away ends a pending insert in one of two ways, depending on whether a field was
  // assigned. Posting the untouched record would fail anyway, because COLUNA is required and still
  // null.
  t->Append();
  t->First();  // nothing typed: the new record goes away
  EXPECT_EQ(t->RecordCount(), 3);
  t->Append();
  t->FieldByName("COLUNA").SetAsString("D");
  t->First();  // something typed: it is posted
  EXPECT_EQ(t->RecordCount(), 4);
}

TEST(DbDataSet, FieldRules) {
  auto t = Mapping();
  // The refused Post leaves the record in insert mode. The assignments that follow go into this
  // same record, until the Post near the end of the test.
  t->Append();
  // Required fields are checked at post, after BeforePost.
  EXPECT_THROW(t->Post(), EDatabaseError);
  Field& col = t->FieldByName("COLUNA");
  // The 26 letters are cut to the field size of 20 without an exception.
  col.SetAsString(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_EQ(col.AsString().size(), 20);
  QStringList log;
  Field& pos = t->FieldByName("POSICAO");
  // While OnValidate runs, the field already reads as the new value: f.AsInteger() gives -1 for
  // the refused assignment. Throwing puts the old value back.
  pos.OnValidate = [&](Field& f) {
    log << "validate:" + f.AsString();
    if (f.AsInteger() < 0) throw Exception(QStringLiteral("Posição inválida."));
  };
  pos.OnChange = [&](Field& f) { log << "change:" + f.AsString(); };
  // Setting 5 logs validate and then change. Setting -1 logs validate alone, because the exception
  // stops the step before OnChange, and the field still holds 5.
  pos.SetAsInteger(5);
  EXPECT_THROW(pos.SetAsInteger(-1), Exception);
  EXPECT_EQ(pos.AsInteger(), 5);
  EXPECT_EQ(log, (QStringList{"validate:5", "change:5", "validate:-1"}));
  // Typed texts follow the regional settings.
  t->FieldByName("VALOR").SetAsString(QStringLiteral("1234,5"));
  // The comma is the decimal separator, so "1234,5" reads as 1234.5. Text with a trailing letter
  // is refused as a whole and not read up to the letter.
  EXPECT_DOUBLE_EQ(t->FieldByName("VALOR").AsFloat(), 1234.5);
  EXPECT_THROW(t->FieldByName("VALOR").SetAsString(QStringLiteral("12a")), EConvertError);
  t->FieldByName("DATA").SetAsString(QStringLiteral("29/02/2024"));
  EXPECT_EQ(t->FieldByName("DATA").AsString(), QStringLiteral("29/02/2024"));
  t->FieldByName("VALOR").SetAsString(QString());
  EXPECT_TRUE(t->FieldByName("VALOR").IsNull());
  // ReadOnly blocks assignment even though the record is in insert mode. It does not block the
  // Post below, which writes the 20 letters assigned earlier.
  col.ReadOnly = true;
  EXPECT_THROW(col.SetAsString("x"), EDatabaseError);
  t->Post();
  // Assigning in browse mode is refused.
  EXPECT_THROW(pos.SetAsInteger(1), EDatabaseError);
  // GetText shapes what a grid shows.
  pos.OnGetText = [](const Field& f, QString& text, bool display) { text = display ? "#" + f.AsString() : text; };
  // The handler receives the plain text "5" and may replace it. DisplayText asks with display true
  // and gets "#5"; Text asks with false and keeps "5".
  EXPECT_EQ(pos.DisplayText(), QStringLiteral("#5"));
  EXPECT_EQ(pos.Text(), QStringLiteral("5"));
}

// One list of the texts that mean true, for typed values and stored ones.
TEST(DbDataSet, TextsThatMeanTrue) {
  MemoryTable t;
  t.FieldDefs = {{QStringLiteral("FLAG"), FieldType::Boolean, 0, false}, {QStringLiteral("TEXTO"), FieldType::String, 10, false}};
  t.Open();
  t.Append();
  Field& flag = t.FieldByName("FLAG");
  Field& texto = t.FieldByName("TEXTO");
  // Blanks round the text and its case do not matter, but the whole text must match. "SIM" is
  // false although it begins with S, and "2" and "-1" are false although they are not zero.
  const struct {
    const char* text;
    bool isTrue;
  } cases[] = {{"S", true},  {" s ", true}, {"TRUE", true}, {"true", true}, {"T", true},    {"1", true},
               {"Y", true},  {"v", true},   {"N", false},   {"F", false},   {"0", false},   {"FALSE", false},
               {"SIM", false}, {"2", false}, {"-1", false}};
  // Three roads must agree on each text: the free function, a Boolean field that converts on
  // assignment, and a String field that keeps the text and converts when read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QString s = QString::fromLatin1(c.text);
    EXPECT_EQ(TextMeansTrue(s), c.isTrue);
    flag.SetAsString(s);
    EXPECT_EQ(flag.AsBoolean(), c.isTrue);
    texto.SetAsString(s);
    EXPECT_EQ(texto.AsBoolean(), c.isTrue);
  }
  // A blank text clears a flag; a blank text field is false.
  flag.SetAsString(QStringLiteral("  "));
  EXPECT_TRUE(flag.IsNull());
  texto.SetAsString(QString());
  EXPECT_FALSE(texto.AsBoolean());
}

TEST(DbDataSet, LocateLookupAndSort) {
  auto t = Mapping();
  AddRow(*t, "CODPARC", 3);
  AddRow(*t, "NOMEPARC", 1);
  AddRow(*t, "codemp", 2);
  // loPartialKey accepts a value that begins with the key, so NOME finds NOMEPARC. A successful
  // Locate moves the cursor, which is why POSICAO then reads 1.
  EXPECT_TRUE(t->Locate("COLUNA", {QStringLiteral("NOME")}, loPartialKey));
  EXPECT_EQ(t->FieldByName("POSICAO").AsInteger(), 1);
  // Without options the comparison respects case and must cover the whole value, so CODEMP misses
  // the stored "codemp".
  EXPECT_FALSE(t->Locate("COLUNA", {QStringLiteral("CODEMP")}));
  EXPECT_TRUE(t->Locate("COLUNA", {QStringLiteral("CODEMP")}, loCaseInsensitive));
  // Field names are separated by semicolons and paired with the values in order. The text "3"
  // matches the integer 3.
  EXPECT_TRUE(t->Locate("COLUNA;POSICAO", {QStringLiteral("CODPARC"), QStringLiteral("3")}));
  EXPECT_EQ(t->Lookup("POSICAO", {2}, "COLUNA").toString(), QStringLiteral("codemp"));
  t->SortOnFields("POSICAO");
  QStringList seen;
  for (t->First(); !t->Eof(); t->Next()) seen << t->FieldByName("COLUNA").AsString();
  EXPECT_EQ(seen, (QStringList{"NOMEPARC", "codemp", "CODPARC"}));
  t->EmptyTable();
  EXPECT_TRUE(t->IsEmpty());
}

TEST(DbDataSet, CalculatedFieldsFollowTheRow) {
  MemoryTable t;
  t.FieldDefs = {{QStringLiteral("QTD"), FieldType::Integer, 0, false}};
  // QTD is declared as a field and backed by a column in FieldDefs. DOBRO has no entry there, so
  // its value comes from OnCalcFields.
  t.AddField(QStringLiteral("QTD"), FieldType::Integer);
  t.AddCalcField(QStringLiteral("DOBRO"), FieldType::Integer);
  t.OnCalcFields = [](DataSet& ds) { ds.FieldByName("DOBRO").SetAsInteger(ds.FieldByName("QTD").AsInteger() * 2); };
  t.Open();
  t.Append();
  t.FieldByName("QTD").SetAsInteger(21);
  // DOBRO accepts a value inside OnCalcFields but refuses one here, although the record is in
  // insert mode. With QTD at 21 the handler gives 42.
  EXPECT_THROW(t.FieldByName("DOBRO").SetAsInteger(1), EDatabaseError);
  t.Post();
  EXPECT_EQ(t.FieldByName("DOBRO").AsInteger(), 42);
}

TEST(DbDataSet, GridModelEditsThroughEditAndPost) {
  auto t = Mapping();
  AddRow(*t, "A", 1);
  AddRow(*t, "B", 2);
  t->FieldByName("COLUNA").ReadOnly = true;
  int posts = 0;
  // Counts attempts to post, including those it refuses, because the counter goes up before the
  // check.
  t->BeforePost = [&](DataSet& ds) {
    ++posts;
    if (ds.FieldByName("POSICAO").AsInteger() > 99) throw Exception(QStringLiteral("Máximo 99."));
  };
  // The model works on the table through a plain pointer. It is declared after t and so is
  // destroyed first.
  GridModel m(t.get());
  ASSERT_EQ(m.rowCount(), 2);
  ASSERT_EQ(m.columnCount(), 4);
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("POSICAO"));
  EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("A"));

  t->First();
  // Model rows count from 0 and RecNo from 1, so row 1 of the grid is record 2. setData moves the
  // dataset there from the first record and opens the edit, but leaves posting to submit.
  ASSERT_TRUE(m.setData(m.index(1, 1), QStringLiteral("7")));
  EXPECT_EQ(t->State(), DataSetState::Edit);
  EXPECT_EQ(t->RecNo(), 2);
  EXPECT_EQ(m.data(m.index(1, 1)).toString(), QStringLiteral("7"));
  EXPECT_TRUE(m.submit());
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(t->State(), DataSetState::Browse);
  EXPECT_EQ(t->FieldByName("POSICAO").AsInteger(), 7);

  // A rule that refuses the post is reported, and the row stays in edit.
  QStringList reported;
  SetErrorHandler([&](const std::exception& e) { reported << QString::fromUtf8(e.what()); });
  // The value 100 is accepted into the field because the limit is checked in BeforePost. submit
  // then returns false and passes the exception to the error handler, so the caller does not have
  // to catch it.
  ASSERT_TRUE(m.setData(m.index(0, 1), QStringLiteral("100")));
  EXPECT_FALSE(m.submit());
  // The handler refers to the local list reported, so it is taken off again before the test ends.
  SetErrorHandler(nullptr);
  EXPECT_EQ(reported, QStringList{QStringLiteral("Máximo 99.")});
  EXPECT_EQ(t->State(), DataSetState::Edit);
  // Drops the refused 100, so the append below starts from browse mode.
  t->Cancel();

  // An append shows as a row at once and goes away when cancelled.
  QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
  // The row is counted and rowsInserted is emitted before any post. Cancel has to bring the count
  // back to 2.
  t->Append();
  EXPECT_EQ(m.rowCount(), 3);
  EXPECT_EQ(inserted.count(), 1);
  t->Cancel();
  EXPECT_EQ(m.rowCount(), 2);
}

// ---- lookup and secret fields --------------------------------------------------

// CODCID, UF, NOME: the lookup list.
std::unique_ptr<MemoryTable> Cidades() {
  auto t = std::make_unique<MemoryTable>();
  t->FieldDefs = {{QStringLiteral("CODCID"), FieldType::Integer, 0, false},
                  {QStringLiteral("UF"), FieldType::String, 2, false},
                  {QStringLiteral("NOME"), FieldType::String, 30, false}};
  t->Open();
  // Two cities share SP, so UF alone does not identify a row. The composite key test relies on
  // that.
  for (auto [c, uf, n] : {std::tuple{1, "SP", "Campinas"}, std::tuple{2, "PE", "Recife"}, std::tuple{3, "SP", "Santos"}}) {
    t->Append();
    t->FieldByName("CODCID").SetAsInteger(c);
    t->FieldByName("UF").SetAsString(uf);
    t->FieldByName("NOME").SetAsString(n);
    t->Post();
  }
  return t;
}

// Four people with a lookup field that shows the city name for their CODCID. The field order puts
// NOMECID at grid column 3. The field keeps a plain pointer to the city list, so cidades is
// declared before pessoas and is destroyed after it.
class DbLookupField : public ::testing::Test {
 protected:
  void SetUp() override {
    cidades = Cidades();
    pessoas.FieldDefs = {{QStringLiteral("CODPARC"), FieldType::Integer, 0, false},
                         {QStringLiteral("CODCID"), FieldType::Integer, 0, false},
                         {QStringLiteral("UF"), FieldType::String, 2, false}};
    pessoas.AddField(QStringLiteral("CODPARC"), FieldType::Integer);
    pessoas.AddField(QStringLiteral("CODCID"), FieldType::Integer);
    pessoas.AddField(QStringLiteral("UF"), FieldType::String, 2);
    pessoas.AddLookupField(QStringLiteral("NOMECID"), FieldType::String, 30, QStringLiteral("CODCID"), cidades.get(),
                           QStringLiteral("CODCID"), QStringLiteral("NOME"));
    pessoas.Open();
    // Known city, another one, a code no city has, no code.
    for (auto [p, c] : {std::pair{10, QVariant(1)}, std::pair{11, QVariant(2)}, std::pair{12, QVariant(99)},
                        std::pair{13, QVariant()}}) {
      pessoas.Append();
      pessoas.FieldByName("CODPARC").SetAsInteger(p);
      pessoas.FieldByName("CODCID").SetValue(c);
      pessoas.Post();
    }
  }
  // Reads through the model by row index, without moving the dataset. A null comes out as an empty
  // text here, so a test that has to tell null apart asks the field itself.
  QStringList Coluna(GridModel& m, int coluna) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.data(m.index(r, coluna)).toString();
    return out;
  }
  std::unique_ptr<MemoryTable> cidades;
  MemoryTable pessoas;
};

TEST_F(DbLookupField, ValueFollowsEveryRowAndNullWithoutMatch) {
  Field& nome = pessoas.FieldByName("NOMECID");
  EXPECT_EQ(nome.Kind(), FieldKind::Lookup);
  EXPECT_TRUE(nome.IsCalculated());  // no column behind it
  GridModel m(&pessoas);
  EXPECT_EQ(Coluna(m, 3), (QStringList{"Campinas", "Recife", "", ""}));
  QStringList lidos;
  for (pessoas.First(); !pessoas.Eof(); pessoas.Next()) lidos << (nome.IsNull() ? "null" : nome.AsString());
  EXPECT_EQ(lidos, (QStringList{"Campinas", "Recife", "null", "null"}));
  // Locate also works on a lookup field, comparing the name shown for each person, although
  // pessoas stores just the code.
  EXPECT_TRUE(pessoas.Locate("NOMECID", {QStringLiteral("Recife")}));
  EXPECT_EQ(pessoas.FieldByName("CODPARC").AsInteger(), 11);

  // The list changes: the value follows it; a closed list gives nulls.
  cidades->First();
  cidades->Edit();
  cidades->FieldByName("NOME").SetAsString("Campinas (SP)");
  cidades->Post();
  // Nothing in pessoas was touched. The new name shows because the value is taken from the list as
  // it now stands, not from a copy made at open.
  EXPECT_EQ(Coluna(m, 3).first(), QStringLiteral("Campinas (SP)"));
  cidades->Close();
  EXPECT_EQ(Coluna(m, 3), (QStringList{"", "", "", ""}));
}

TEST_F(DbLookupField, AssigningWritesTheKey) {
  Field& nome = pessoas.FieldByName("NOMECID");
  Field& cod = pessoas.FieldByName("CODCID");
  int mudou = 0;
  // Three assignments below count: Recife, the Clear and Santos. The refused name must not raise
  // the counter, nor must the attempt in browse mode.
  nome.OnChange = [&](Field&) { ++mudou; };
  ASSERT_TRUE(pessoas.Locate("CODPARC", {12}));
  EXPECT_THROW(nome.SetAsString("Recife"), EDatabaseError);  // browse mode
  pessoas.Edit();
  nome.SetAsString("Recife");
  EXPECT_EQ(cod.AsInteger(), 2);
  EXPECT_EQ(nome.AsString(), QStringLiteral("Recife"));
  // A value no row shows is refused and the key stays.
  EXPECT_THROW(nome.SetAsString("Atlântida"), EDatabaseError);
  EXPECT_EQ(cod.AsInteger(), 2);
  // Clearing the shown name clears the key behind it, since the lookup field stores nothing
  // itself.
  nome.Clear();
  EXPECT_TRUE(cod.IsNull());
  nome.SetAsString("Santos");
  pessoas.Post();
  EXPECT_EQ(cod.AsInteger(), 3);
  EXPECT_EQ(mudou, 3);

  // Through the grid, as a lookup combo in a cell does.
  GridModel m(&pessoas);
  EXPECT_TRUE(m.flags(m.index(0, 3)) & Qt::ItemIsEditable);
  ASSERT_TRUE(m.setData(m.index(0, 3), QStringLiteral("Recife")));
  EXPECT_TRUE(m.submit());
  pessoas.First();
  EXPECT_EQ(cod.AsInteger(), 2);
}

TEST(DbLookupFields, CompositeKeysAndBadDefinitions) {
  auto cidades = Cidades();
  MemoryTable t;
  t.FieldDefs = {{QStringLiteral("UF"), FieldType::String, 2, false}, {QStringLiteral("COD"), FieldType::Integer, 0, false}};
  // Keys are paired in order: UF with UF, COD with CODCID.
  t.AddLookupField(QStringLiteral("CIDADE"), FieldType::String, 30, QStringLiteral("UF;COD"), cidades.get(),
                   QStringLiteral("UF;CODCID"), QStringLiteral("NOME"));
  // Two key fields against one in the list cannot be paired, so the definition is refused at once
  // and not at Open. A lookup without a list is refused the same way.
  EXPECT_THROW(t.AddLookupField(QStringLiteral("X"), FieldType::String, 30, QStringLiteral("UF;COD"), cidades.get(),
                                QStringLiteral("CODCID"), QStringLiteral("NOME")),
               EDatabaseError);
  EXPECT_THROW(t.AddLookupField(QStringLiteral("X"), FieldType::String, 30, QStringLiteral("UF"), nullptr,
                                QStringLiteral("UF"), QStringLiteral("NOME")),
               EDatabaseError);
  t.Open();
  t.Append();
  t.FieldByName("UF").SetAsString("SP");
  t.FieldByName("COD").SetAsInteger(3);
  // SP with 3 is Santos. Changing UF to PE leaves the pair PE and 3, which no city has, so the
  // name turns null. Assigning Campinas then writes both keys, SP and 1.
  EXPECT_EQ(t.FieldByName("CIDADE").AsString(), QStringLiteral("Santos"));
  t.FieldByName("UF").SetAsString("PE");
  EXPECT_TRUE(t.FieldByName("CIDADE").IsNull());
  t.FieldByName("CIDADE").SetAsString("Campinas");
  EXPECT_EQ(t.FieldByName("UF").AsString(), QStringLiteral("SP"));
  EXPECT_EQ(t.FieldByName("COD").AsInteger(), 1);
}

TEST(DbSecretField, MaskedAndNotEditableInGrids) {
  MemoryTable t;
  t.FieldDefs = {{QStringLiteral("USUARIO"), FieldType::String, 10, false},
                 {QStringLiteral("SENHA"), FieldType::String, 20, false}};
  t.Open();
  // Marks the field after Open, because here the fields come from FieldDefs and no AddField call
  // precedes it.
  t.FieldByName("SENHA").Secreto = true;
  for (auto [u, s] : {std::pair{"ana", QVariant("segredo")}, std::pair{"bia", QVariant()}}) {
    t.Append();
    t.FieldByName("USUARIO").SetAsString(u);
    t.FieldByName("SENHA").SetValue(s);
    t.Post();
  }
  GridModel m(&t);
  // The mask has five stars while "segredo" has seven letters, so it does not give away the
  // length. The edit role is masked too, or an opened editor would show the value. A null stays
  // blank.
  EXPECT_EQ(m.data(m.index(0, 1)).toString(), QStringLiteral("*****"));
  EXPECT_EQ(m.data(m.index(0, 1), Qt::EditRole).toString(), QStringLiteral("*****"));
  EXPECT_EQ(m.data(m.index(1, 1)).toString(), QString());
  EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
  t.First();
  EXPECT_EQ(t.FieldByName("SENHA").AsString(), QStringLiteral("segredo"));  // only grids mask it
}

}  // namespace
