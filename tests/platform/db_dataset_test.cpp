// Datasets without a database: the in-memory table, the order of events,
// navigation, field rules and the grid model.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/db/Errors.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/Erros.h"

using namespace db;

namespace {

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
  EXPECT_EQ(log, (QStringList{"BeforeOpen", "AfterOpen", "AfterScroll"}));
  log.clear();
  t.Append();
  EXPECT_EQ(log, (QStringList{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
  log.clear();
  t.FieldByName("A").SetAsString("x");
  t.Post();
  EXPECT_EQ(log, (QStringList{"BeforePost", "AfterPost"}));
  log.clear();
  t.Edit();
  t.Cancel();
  EXPECT_EQ(log, (QStringList{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
  log.clear();
  t.Delete();
  EXPECT_EQ(log, (QStringList{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  log.clear();
  t.Close();
  EXPECT_EQ(log, (QStringList{"BeforeClose", "AfterClose"}));
}

TEST(DbDataSet, ThrowingBeforeHandlerAbortsTheStep) {
  auto t = Mapping();
  AddRow(*t, "A", 1);
  t->BeforeDelete = [](DataSet&) { throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso.")); };
  EXPECT_THROW(t->Delete(), Exception);
  EXPECT_EQ(t->RecordCount(), 1);
  t->BeforeInsert = [](DataSet&) { throw Exception(QStringLiteral("não")); };
  EXPECT_THROW(t->Append(), Exception);
  EXPECT_EQ(t->State(), DataSetState::Browse);
  EXPECT_EQ(t->RecordCount(), 1);
}

TEST(DbDataSet, NavigationAndBoundaries) {
  auto t = Mapping();
  EXPECT_TRUE(t->Eof());
  EXPECT_TRUE(t->Bof());
  for (int i = 1; i <= 3; ++i) AddRow(*t, QStringLiteral("C%1").arg(i), i);
  QStringList seen;
  for (t->First(); !t->Eof(); t->Next()) seen << t->FieldByName("COLUNA").AsString();
  EXPECT_EQ(seen, (QStringList{"C1", "C2", "C3"}));
  EXPECT_EQ(t->RecNo(), 3);
  t->Last();
  EXPECT_TRUE(t->Eof());
  t->Prior();
  EXPECT_EQ(t->FieldByName("POSICAO").AsInteger(), 2);
  t->First();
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
  t->Insert();
  t->FieldByName("COLUNA").SetAsString("B");
  t->Post();
  QStringList seen;
  for (t->First(); !t->Eof(); t->Next()) seen << t->FieldByName("COLUNA").AsString();
  EXPECT_EQ(seen, (QStringList{"A", "B", "C"}));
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
  t->Append();
  // Required fields are checked at post, after BeforePost.
  EXPECT_THROW(t->Post(), EDatabaseError);
  Field& col = t->FieldByName("COLUNA");
  col.SetAsString(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_EQ(col.AsString().size(), 20);
  QStringList log;
  Field& pos = t->FieldByName("POSICAO");
  pos.OnValidate = [&](Field& f) {
    log << "validate:" + f.AsString();
    if (f.AsInteger() < 0) throw Exception(QStringLiteral("Posição inválida."));
  };
  pos.OnChange = [&](Field& f) { log << "change:" + f.AsString(); };
  pos.SetAsInteger(5);
  EXPECT_THROW(pos.SetAsInteger(-1), Exception);
  EXPECT_EQ(pos.AsInteger(), 5);
  EXPECT_EQ(log, (QStringList{"validate:5", "change:5", "validate:-1"}));
  // Typed texts follow the regional settings.
  t->FieldByName("VALOR").SetAsString(QStringLiteral("1234,5"));
  EXPECT_DOUBLE_EQ(t->FieldByName("VALOR").AsFloat(), 1234.5);
  EXPECT_THROW(t->FieldByName("VALOR").SetAsString(QStringLiteral("12a")), EConvertError);
  t->FieldByName("DATA").SetAsString(QStringLiteral("29/02/2024"));
  EXPECT_EQ(t->FieldByName("DATA").AsString(), QStringLiteral("29/02/2024"));
  t->FieldByName("VALOR").SetAsString(QString());
  EXPECT_TRUE(t->FieldByName("VALOR").IsNull());
  col.ReadOnly = true;
  EXPECT_THROW(col.SetAsString("x"), EDatabaseError);
  t->Post();
  // Assigning in browse mode is refused.
  EXPECT_THROW(pos.SetAsInteger(1), EDatabaseError);
  // GetText shapes what a grid shows.
  pos.OnGetText = [](const Field& f, QString& text, bool display) { text = display ? "#" + f.AsString() : text; };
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
  const struct {
    const char* text;
    bool isTrue;
  } cases[] = {{"S", true},  {" s ", true}, {"TRUE", true}, {"true", true}, {"T", true},    {"1", true},
               {"Y", true},  {"v", true},   {"N", false},   {"F", false},   {"0", false},   {"FALSE", false},
               {"SIM", false}, {"2", false}, {"-1", false}};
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
  EXPECT_TRUE(t->Locate("COLUNA", {QStringLiteral("NOME")}, loPartialKey));
  EXPECT_EQ(t->FieldByName("POSICAO").AsInteger(), 1);
  EXPECT_FALSE(t->Locate("COLUNA", {QStringLiteral("CODEMP")}));
  EXPECT_TRUE(t->Locate("COLUNA", {QStringLiteral("CODEMP")}, loCaseInsensitive));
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
  t.AddField(QStringLiteral("QTD"), FieldType::Integer);
  t.AddCalcField(QStringLiteral("DOBRO"), FieldType::Integer);
  t.OnCalcFields = [](DataSet& ds) { ds.FieldByName("DOBRO").SetAsInteger(ds.FieldByName("QTD").AsInteger() * 2); };
  t.Open();
  t.Append();
  t.FieldByName("QTD").SetAsInteger(21);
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
  t->BeforePost = [&](DataSet& ds) {
    ++posts;
    if (ds.FieldByName("POSICAO").AsInteger() > 99) throw Exception(QStringLiteral("Máximo 99."));
  };
  GridModel m(t.get());
  ASSERT_EQ(m.rowCount(), 2);
  ASSERT_EQ(m.columnCount(), 4);
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("POSICAO"));
  EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("A"));

  t->First();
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
  ASSERT_TRUE(m.setData(m.index(0, 1), QStringLiteral("100")));
  EXPECT_FALSE(m.submit());
  SetErrorHandler(nullptr);
  EXPECT_EQ(reported, QStringList{QStringLiteral("Máximo 99.")});
  EXPECT_EQ(t->State(), DataSetState::Edit);
  t->Cancel();

  // An append shows as a row at once and goes away when cancelled.
  QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
  t->Append();
  EXPECT_EQ(m.rowCount(), 3);
  EXPECT_EQ(inserted.count(), 1);
  t->Cancel();
  EXPECT_EQ(m.rowCount(), 2);
}

}  // namespace
