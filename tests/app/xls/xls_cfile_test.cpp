// Compound files: opening, lookup by name, stream reads, damaged documents
// and new documents.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/Fixtures.h"
#include "app/xls/CFile.h"

using namespace xls;

namespace {
// Documents are opened from disk, from bytes and from a byte stream, and failures are told apart
// by the code in ECFileError. Damage is made by patching raw bytes: Long reads the sector numbers
// that locate the FAT and the directory, PutLong overwrites entries, and OpenCode turns the
// outcome into one number. Documents built in memory go the other way, from CreateStream through
// Bytes() and back in. The patches rely on the 512-byte sectors and 128-byte directory entries of
// these documents.
const QString kPlain = (dvtest::PastaFixtures() + QStringLiteral("/xls/plain.xls"));

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// Asks for the whole stream in one read and requires the full count, so a stream whose declared
// size exceeds its readable data fails here.
QByteArray StreamBytes(TCFileStream* s) {
  QByteArray out(s->Size(), '\0');
  s->SetPosition(0);
  EXPECT_EQ(s->Read(out.data(), static_cast<qint32>(out.size())), out.size());
  return out;
}

// Low byte first, gathered from the highest byte down: 01 02 00 00 gives 0x201. The unsigned cast
// prevents sign extension.
quint32 Long(const QByteArray& b, qint64 at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
// The inverse of Long. It overwrites four bytes in place and never lengthens the array, so at + 3
// must be inside it.
void PutLong(QByteArray& b, qint64 at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Gives the error code, or 255 when the document opened. Exceptions of other types pass through
// and fail the test.
quint8 OpenCode(const QByteArray& bytes) {
  try {
    TCFile::CreateFromBytes(bytes);
  } catch (const ECFileError& e) {
    return e.Code();
  }
  return 255;
}
}  // namespace

TEST(XlsCFile, OpensAWorkbookAndFindsItsStreamIgnoringCase) {
  TCFile file(kPlain, TCFile::OpenForReading);
  TCFileStorage* root = file.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "Root Entry");
  TCFileStream* stream = root->FindStream("workbook");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Name(), "Workbook");
  EXPECT_EQ(root->FindItem("Book"), nullptr);

  const qint32 size = stream->Size();
  EXPECT_GT(size, 4096);  // held in regular sectors, not in the mini stream
  char buffer[16];
  ASSERT_EQ(stream->Read(buffer, 10), 10);
  // The words 0x0809 and 0x0010, each with its low byte first.
  EXPECT_EQ(QByteArray(buffer, 4), QByteArray::fromHex("09081000"));  // BOF, 16 bytes
  EXPECT_EQ(stream->Size(), size);
  EXPECT_EQ(stream->Position(), 10);  // measuring the size keeps the position

  stream->SetPosition(size - 1);
  // One byte is left and a word needs two, so the read fails. The position is then set again, so
  // that the next check does not depend on where the failed read left it.
  EXPECT_FALSE(stream->ReadWord(buffer));
  stream->SetPosition(size - 1);
  EXPECT_TRUE(stream->ReadBuffer(buffer, 8));  // a short read of one byte
  // ReadBuffer fails only when nothing at all could be read, unlike ReadWord, which insists on its
  // full length.
  EXPECT_FALSE(stream->ReadBuffer(buffer, 8));
  EXPECT_EQ(stream->Write("x", 1), 0);  // an opened document is read-only
  EXPECT_THROW(stream->SetPosition(-1), ECFileError);
  EXPECT_THROW(root->CreateStream("Novo"), ECFileError);
}

TEST(XlsCFile, FilesThatCannotBeOpened) {
  QTemporaryDir dir;
  const QString text = dir.filePath("texto.xls");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Codigo;Nome\r\n1;Teste\r\n");
  f.close();
  // A missing file and an empty path give the same code and message.
  for (const QString& path : {dir.filePath("nao-existe.xls"), QString()}) {
    try {
      TCFile file(path, TCFile::OpenForReading);
      ADD_FAILURE() << "opened " << path.toStdString();
    } catch (const ECFileError& e) {
      EXPECT_EQ(e.Code(), 3);
      EXPECT_EQ(e.Message(), "Can not open a file (probably it is already opened or does not exist)");
    }
  }
  // A file that is there but holds no compound document is told so.
  try {
    TCFile file(text, TCFile::OpenForReading);
    ADD_FAILURE() << "opened the text file";
  } catch (const ECFileError& e) {
    EXPECT_EQ(e.Code(), 8);
    EXPECT_EQ(e.Message(), "File is not an Excel 97-2003 workbook");
  }
}

TEST(XlsCFile, DamagedDocumentsFailToOpen) {
  const QByteArray good = FileBytes(kPlain);
  ASSERT_EQ(OpenCode(good), 255);
  // Bytes 48 to 51 of the header name the first directory sector. The header fills the first 512
  // bytes, so sector n starts at (n + 1) x 512; sector 2, for example, at 1,536.
  const qint64 dirAt = (static_cast<qint64>(Long(good, 48)) + 1) * 512;
  // The first entry of the list of FAT sectors in the header.
  const quint32 fatSector = Long(good, 76);

  struct Case {
    const char* name;
    // Patches a copy of the good document in place. Some of the lambdas refer to dirAt and
    // fatSector, which must therefore outlive the table.
    std::function<void(QByteArray&)> damage;
    quint8 code;
  };
  const Case cases[] = {
      {"cut inside the header", [](QByteArray& b) { b.truncate(300); }, 0},
      {"bad signature", [](QByteArray& b) { b[0] = 'X'; }, 8},
      {"bad sector size", [](QByteArray& b) { b[30] = 20; }, 0},
      {"FAT sector beyond the file", [](QByteArray& b) { PutLong(b, 76, 0x00FFFFFF); }, 0},
      {"directory chain looping on itself",
       [&](QByteArray& b) {
         const quint32 dir = Long(b, 48);
         // The FAT holds one four-byte entry per sector, naming the next sector of the chain. An
         // entry that names itself makes an endless chain. The address is right only for sectors
         // below 128, those covered by the first FAT sector.
         PutLong(b, (static_cast<qint64>(fatSector) + 1) * 512 + 4 * dir, dir);
       },
       0},
      {"tree child pointing back at the root", [&](QByteArray& b) { PutLong(b, dirAt + 128 * 1 + 72, 1); }, 0},
      {"stream chain looping",
       [&](QByteArray& b) {
         // The first big stream's first sector points to itself.
         for (int e = 1; e < 4; ++e) {
           const qint64 at = dirAt + 128 * e;
           // Type 2 marks a stream, and from 4,096 bytes on a stream is chained through the
           // regular FAT. A smaller one is chained through the mini FAT, where this patch would
           // miss it.
           if (b[at + 66] == 2 && Long(b, at + 120) >= 4096) {
             const quint32 start = Long(b, at + 116);
             PutLong(b, (static_cast<qint64>(fatSector) + 1) * 512 + 4 * start, start);
             return;
           }
         }
       },
       4},
      {"stream larger than its chain", [&](QByteArray& b) { PutLong(b, dirAt + 128 * 1 + 120, 0x7FFFFFF0); }, 4},
  };
  for (const Case& c : cases) {
    // Each case starts from an undamaged copy, so its code stems from one fault only.
    QByteArray bytes = good;
    c.damage(bytes);
    EXPECT_EQ(OpenCode(bytes), c.code) << c.name;
  }
}

TEST(XlsCFile, NewDocumentsRoundTrip) {
  TCFile made(QString(), TCFile::CreateInMemory);
  // 5,000 bytes lie above the format's 4,096-byte limit for small streams and the four-byte
  // streams below it, so both kinds of storage are covered.
  QByteArray big;
  for (int i = 0; i < 5000; ++i) big += static_cast<char>(i * 7);
  made.Root()->CreateStream("Workbook")->WriteBuffer(big.constData(), static_cast<qint32>(big.size()));
  for (int i = 0; i < 9; ++i) {
    TCFileStream* s = made.Root()->CreateStream(QStringLiteral("S%1").arg(i));
    EXPECT_TRUE(s->WriteLongWord(0xA0B0C0D0u + i));
  }
  made.Root()->CreateStream("\x05SummaryInformation");
  // A directory entry has room for 31 characters and a terminator, so 32 is the first length
  // refused. The refused stream leaves no entry: the count below is 1 + 9 + 1 = 11.
  EXPECT_THROW(made.Root()->CreateStream(QString(32, QLatin1Char('n'))), ECFileError);
  const QByteArray bytes = made.Bytes();

  // Through a byte stream whose length is not a multiple of the copy size.
  QBuffer source;
  source.setData(bytes);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  std::unique_ptr<TCFile> back = TCFile::CreateFromStream(source);
  ASSERT_EQ(back->Root()->Count(), 11);
  EXPECT_EQ(StreamBytes(back->Root()->FindStream("WORKBOOK")), big);
  for (int i = 0; i < 9; ++i) {
    TCFileStream* s = back->Root()->FindStream(QStringLiteral("s%1").arg(i));
    ASSERT_NE(s, nullptr) << i;
    const QByteArray data = StreamBytes(s);
    ASSERT_EQ(data.size(), 4);
    EXPECT_EQ(Long(data, 0), 0xA0B0C0D0u + i);
  }
  EXPECT_EQ(back->Root()->FindStream("\x05summaryinformation")->Size(), 0);

  // Turn the first stream into a storage holding the second: a name inside
  // a storage is not found from the root.
  QByteArray nested = bytes;
  const qint64 dirAt = (static_cast<qint64>(Long(nested, 48)) + 1) * 512;
  // Siblings form a binary tree: an entry holds its left, right and child links at 68, 72 and 76.
  // The root's child is the top of that tree.
  const quint32 rootChild = Long(nested, dirAt + 76);
  const qint64 childAt = dirAt + 128 * rootChild;
  const quint32 left = Long(nested, childAt + 68);
  // The patch needs a left neighbour to move; without one the new storage would be empty.
  ASSERT_NE(left, 0xFFFFFFFFu);
  // Type 1 makes the entry a storage. Its left subtree then becomes its content, and the left link
  // is cleared so that those entries are not reachable by two paths.
  nested[childAt + 66] = 1;
  PutLong(nested, childAt + 76, left);
  PutLong(nested, childAt + 68, 0xFFFFFFFFu);
  std::unique_ptr<TCFile> withStorage = TCFile::CreateFromBytes(nested);
  auto* storage = dynamic_cast<TCFileStorage*>(withStorage->Root()->FindItem(
      QString::fromUtf16(reinterpret_cast<const char16_t*>(nested.constData() + childAt))));
  ASSERT_NE(storage, nullptr);
  ASSERT_GE(storage->Count(), 1);
  const QString inner = storage->Item(0)->Name();
  EXPECT_EQ(withStorage->Root()->FindItem(inner), nullptr);
  EXPECT_NE(storage->FindItem(inner), nullptr);
}

TEST(XlsCFile, DocumentCreatedOnDisk) {
  QTemporaryDir dir;
  const QString path = dir.filePath("novo.xls");
  {
    TCFile made(path, TCFile::CreateOnDisk);
    TCFileStream* s = made.Root()->CreateStream("Workbook");
    EXPECT_TRUE(s->WriteWord(0x0809));
    made.Commit();
  }
  TCFile back(path, TCFile::OpenForReading);
  EXPECT_EQ(StreamBytes(back.Root()->FindStream("Workbook")), QByteArray::fromHex("0908"));
}

// Random damage anywhere in a document: opening either fails with the
// compound-file error or gives streams that read within their sizes.
TEST(XlsCFile, RandomDamageNeverCrashesOrHangs) {
  const QByteArray good = FileBytes(kPlain);
  quint32 seed = 12345;
  // A fixed seed makes every run repeat the same damage. The multiplication wraps at 32 bits by
  // design, and the low eight bits are dropped because they repeat after short periods in this
  // kind of generator.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int opened = 0;
  for (int round = 0; round < 2000; ++round) {
    QByteArray bytes = good;
    const int flips = 1 + static_cast<int>(next() % 8);
    for (int i = 0; i < flips; ++i) {
      // Mostly the header, FAT and directory, where damage matters most.
      const qint64 at = next() % 2 ? next() % 512 : next() % bytes.size();
      bytes[at] = static_cast<char>(next());
    }
    // About one round in ten also shortens the document, possibly to nothing.
    if (next() % 10 == 0) bytes.truncate(next() % bytes.size());
    try {
      std::unique_ptr<TCFile> file = TCFile::CreateFromBytes(bytes);
      ++opened;
      for (int i = 0; i < file->Root()->Count(); ++i)
        if (auto* s = dynamic_cast<TCFileStream*>(file->Root()->Item(i))) {
          // Reading matters as much as opening: a damaged chain that slipped through must still
          // yield the declared number of bytes.
          const QByteArray data = StreamBytes(s);
          EXPECT_EQ(data.size(), s->Size());
        }
    } catch (const ECFileError&) {
    }
  }
  // If every round were refused, the stream reads above would never have run.
  EXPECT_GT(opened, 0);
}
