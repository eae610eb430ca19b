// The record stream over a workbook stream, and RC4-encrypted workbooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/Fixtures.h"
#include "platform/xls/BIFFStream.h"
#include "platform/xls/CFile.h"
#include "platform/xls/XLSCrypt.h"

using namespace xls;

namespace xls_biff_test {

// Every expected value comes from a second, simple reading of the same bytes: ParseDirectly walks
// the raw workbook stream, and the tests compare its records with those TBIFFStream delivers
// through ReadAll. Streams that no fixture offers are put together with Record and turned into a
// reopened document by DocumentWith. In the encrypted workbooks the directly parsed records supply
// types and offsets, while the password material is cut from the 0x002F record by FilePassOf.
// Block crossing is judged from record offsets, which ReadAll does not know and so leaves at -1.
struct Rec {
  quint16 type;
  QByteArray body;
  qint64 offset;  // of the header in the workbook stream
};

// The position is put back to the start afterwards, because the tests hand the same TCFileStream
// to a TBIFFStream next. The buffer takes its length from Size(), and the count that Read returns
// is not examined here.
QByteArray StreamBytes(TCFileStream* s) {
  QByteArray out(s->Size(), '\0');
  s->SetPosition(0);
  s->Read(out.data(), static_cast<qint32>(out.size()));
  s->SetPosition(0);
  return out;
}

// Joins two bytes, low byte first: 09 08 gives 0x0809. The casts to unsigned char keep a byte of
// 0x80 or more from being sign-extended and flooding the high half. Both at and at + 1 must lie
// inside the array.
quint16 Word(const QByteArray& b, qint64 at) {
  return static_cast<quint16>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The records as laid out in the stream, read directly.
std::vector<Rec> ParseDirectly(const QByteArray& s) {
  // Needs no key even for an encrypted workbook, since type and size stand in clear there; only
  // the bodies come out encrypted.
  std::vector<Rec> out;
  qint64 at = 0;
  // Stops at a zero type or when fewer than the four header bytes are left. A body that runs past
  // the end is not reported: mid() just returns what is there, so this parser suits intact streams
  // only.
  while (at + 4 <= s.size() && Word(s, at) != 0) {
    const quint16 size = Word(s, at + 2);
    out.push_back({Word(s, at), s.mid(at + 4, size), at});
    at += 4 + size;
  }
  return out;
}

std::vector<Rec> ReadAll(TBIFFStream& stream) {
  std::vector<Rec> out;
  // Each body is taken before the next ReadRecord call, since Record() gives a reference to the
  // stream's own record. The two checks hold for every record read: the body starts at position 0
  // and is exactly as long as its header says.
  while (stream.ReadRecord()) {
    TBIFFRecord& r = stream.Record();
    EXPECT_EQ(r.Body.Position(), 0);
    EXPECT_EQ(r.Body.Size(), r.Size);
    out.push_back({r.Type, r.Body.Data(), -1});
  }
  return out;
}

// Compares the block of the first header byte with that of the last body byte. A record at offset
// 1,020 with an empty body ends at byte 1,023 and stays in block 0; one body byte more ends at
// 1,024, in block 1. It needs a real offset, so records from ReadAll do not qualify.
bool CrossesBlock(const Rec& r) { return r.offset / 1024 != (r.offset + 4 + r.body.size() - 1) / 1024; }

// Writes type and size low byte first, ahead of the body. The size field has 16 bits, so a body
// must stay below 65,536 bytes.
QByteArray Record(quint16 type, const QByteArray& body) {
  QByteArray r;
  r += static_cast<char>(type & 0xFF);
  r += static_cast<char>(type >> 8);
  r += static_cast<char>(body.size() & 0xFF);
  r += static_cast<char>(body.size() >> 8);
  return r + body;
}

// The document is written out to bytes and opened again, so that the tests read from an opened
// document and not from the one under construction. The returned object owns the streams and must
// outlive any TBIFFStream made over them.
std::unique_ptr<TCFile> DocumentWith(const QByteArray& workbook) {
  TCFile made(QString(), TCFile::CreateInMemory);
  made.Root()->CreateStream("Workbook")->WriteBuffer(workbook.constData(), static_cast<qint32>(workbook.size()));
  return TCFile::CreateFromBytes(made.Bytes());
}

struct FilePass {
  QByteArray salt, verifier, hash;
};

// The three 16-byte fields follow one another from offset 6: 6 to 21, 22 to 37 and 38 to 53. The
// offsets hold only for the layout that PasswordChecks asserts through the words at 0 and 4. A
// shorter body would give short or empty fields, not an error.
FilePass FilePassOf(const Rec& r) {
  return {r.body.mid(6, 16), r.body.mid(22, 16), r.body.mid(38, 16)};
}


TEST(XlsBiffStream, ReadsTheRecordsOfAWorkbookAcrossBlocks) {
  TCFile file((dvtest::PastaFixtures() + QStringLiteral("/xls/plain.xls")), TCFile::OpenForReading);
  TCFileStream* source = file.Root()->FindStream("Workbook");
  ASSERT_NE(source, nullptr);
  const QByteArray raw = StreamBytes(source);
  const std::vector<Rec> expected = ParseDirectly(raw);
  // Without several blocks and at least one crossing record the comparison below would prove
  // nothing about block handling, so the fixture itself is checked first.
  ASSERT_GT(raw.size(), 3 * 1024);
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), CrossesBlock));

  TBIFFStream stream(source);
  stream.Rewind();
  EXPECT_EQ(stream.StreamSize(), raw.size());
  const std::vector<Rec> got = ReadAll(stream);
  // Fatal on purpose: the loop indexes both lists by the same i, and front() and back() need
  // records to be there.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].type, expected[i].type) << i;
    EXPECT_EQ(got[i].body, expected[i].body) << i;
  }
  // The first record is a BOF (0x0809) and the last an EOF (0x000A), as in any complete workbook
  // stream.
  EXPECT_EQ(got.front().type, 0x0809);
  EXPECT_EQ(got.back().type, 0x000A);
  // The zeros after the last record end the reading; the source has been
  // read in whole blocks up to there.
  EXPECT_EQ(stream.StreamPosition() % 1024, 0);
  EXPECT_LE(stream.StreamPosition(), raw.size());
  // Asking again after the end still gives false rather than an error.
  EXPECT_FALSE(stream.ReadRecord());

  stream.Rewind();  // reading again from the start gives the same records
  EXPECT_EQ(ReadAll(stream).size(), expected.size());
}

TEST(XlsBiffStream, HeadersAndBodiesStraddlingBlocks) {
  // The four header bytes and 1,017 body bytes fill offsets 0 to 1,020. The next header takes
  // 1,021 to 1,024, so its last byte, the high half of the size, already belongs to the second
  // block.
  QByteArray s = Record(0x0809, QByteArray(1017, 'a'));  // 1,021 bytes: the next header straddles
  QByteArray big(2100, '\0');
  // The pattern repeats every 251 bytes, which does not divide 1,024, so a block copied from the
  // wrong place shows up when the bodies are compared.
  for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  s += Record(0x00FC, big);  // spans three blocks
  // An empty body is a valid record and must not be taken for the end.
  s += Record(0x0200, QByteArray());
  s += Record(0x003C, "xyz");
  TCFileStream* source = nullptr;
  std::unique_ptr<TCFile> doc = DocumentWith(s);
  source = doc->Root()->FindStream("Workbook");
  TBIFFStream stream(source);
  stream.Rewind();
  const std::vector<Rec> got = ReadAll(stream);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1].type, 0x00FC);
  EXPECT_EQ(got[1].body, big);
  EXPECT_EQ(got[2].type, 0x0200);
  EXPECT_TRUE(got[2].body.isEmpty());
  EXPECT_EQ(got[3].body, "xyz");
  // The stream's length is no multiple of 1,024: the zero fill of the last
  // block reads as the end.
  ASSERT_NE(s.size() % 1024, 0);
  // The records take 1,021 + 2,104 + 4 + 7 = 3,136 bytes, 64 past the third block boundary. The
  // position ends at that length, not at 4,096, although the last block is filled up with zeros.
  EXPECT_EQ(stream.StreamPosition(), s.size());
  EXPECT_FALSE(stream.ReadRecord());

  // A record that runs past the end of the stream is damage, not the end of
  // the records; so is a header cut short, and anything but zero bytes
  // after a zero record type.
  struct Damaged {
    const char* name;
    QByteArray stream;
  } const damaged[] = {
      {"body cut short", s.left(1021 + 4 + 1500)},
      {"header cut short", s.left(1021 + 3)},
      {"data after a zero type", s.left(1021) + QByteArray(4, '\0') + Record(0x0200, QByteArray())},
  };
  // In each case the first 1,021 bytes are left whole, so the first read must succeed and the
  // second must throw code 4. A plain false from the second read would hide the loss of records.
  for (const Damaged& d : damaged) {
    SCOPED_TRACE(d.name);
    std::unique_ptr<TCFile> cut = DocumentWith(d.stream);
    TBIFFStream cutStream(cut->Root()->FindStream("Workbook"));
    cutStream.Rewind();
    EXPECT_TRUE(cutStream.ReadRecord());
    try {
      cutStream.ReadRecord();
      ADD_FAILURE() << "no error";
    } catch (const ECFileError& e) {
      EXPECT_EQ(e.Code(), 4);
    }
  }
  // Zero bytes after the last record pad the stream.
  std::unique_ptr<TCFile> padded = DocumentWith(s.left(1021) + QByteArray(300, '\0'));
  // The 300 zeros begin at offset 1,021 and run into the second block, so the check for stray data
  // has to look beyond the block in which the zero type was found.
  TBIFFStream paddedStream(padded->Root()->FindStream("Workbook"));
  paddedStream.Rewind();
  EXPECT_TRUE(paddedStream.ReadRecord());
  EXPECT_FALSE(paddedStream.ReadRecord());
}

// VerifyPassword tries exactly the password it is given: the default password fails on the user's
// file, and an empty one fails on the default file. Case counts as well.
TEST(XlsCrypt, PasswordChecks) {
  const struct {
    const char* file;
    const char* password;
    bool ok;
  } cases[] = {
      {"rc4_user.xls", "datavarro", true},
      {"rc4_user.xls", "Datavarro", false},
      {"rc4_user.xls", "", false},
      {"rc4_user.xls", "VelvetSweatshop", false},
      {"rc4_default.xls", "VelvetSweatshop", true},
      {"rc4_default.xls", "", false},
  };
  for (const auto& c : cases) {
    TCFile file((dvtest::PastaFixtures() + QStringLiteral("/xls/")) + c.file, TCFile::OpenForReading);
    const std::vector<Rec> records = ParseDirectly(StreamBytes(file.Root()->FindStream("Workbook")));
    auto it = std::find_if(records.begin(), records.end(), [](const Rec& r) { return r.type == 0x002F; });
    ASSERT_NE(it, records.end()) << c.file;
    ASSERT_EQ(Word(it->body, 0), 1);  // RC4
    ASSERT_EQ(Word(it->body, 4), 1);  // version 1.1, the 40-bit scheme
    const FilePass fp = FilePassOf(*it);
    // A marker of nine characters: after a failed check the digest must still have that length,
    // while a successful one replaces it with 16 bytes.
    QByteArray digest = "untouched";
    EXPECT_EQ(VerifyPassword(c.password, fp.salt, fp.verifier, fp.hash, digest), c.ok) << c.file << " " << c.password;
    EXPECT_EQ(digest.size(), c.ok ? 16 : 9);
  }
  QByteArray digest;
  try {
    // Sixteen characters is one more than allowed. That is reported by an exception, not by a
    // false result, so callers can tell it from a wrong password.
    VerifyPassword(QString(16, QLatin1Char('x')), QByteArray(16, 0), QByteArray(16, 0), QByteArray(16, 0), digest);
    ADD_FAILURE() << "a 16-character password was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "File protection password must have 0-15 characters.");
  }
}

// The caller's password goes first and the default second, so "qualquer" still opens the default
// file. The overlong password fails even there, although the default would fit: its exception ends
// the search before the second try.
TEST(XlsCrypt, CallersPasswordThenTheDefault) {
  const QString standard = QStringLiteral("VelvetSweatshop");
  const struct {
    const char* file;
    const char* password;
    const char* error;  // empty: a key is found
  } cases[] = {
      {"rc4_default.xls", "", ""},
      {"rc4_default.xls", "qualquer", ""},
      {"rc4_user.xls", "datavarro", ""},
      {"rc4_user.xls", "errada", "Error: file is protected, and password is invalid!"},
      {"rc4_user.xls", "", "Error: file is protected, and password is invalid!"},
      {"rc4_default.xls", "0123456789abcdef", "File protection password must have 0-15 characters."},
  };
  for (const auto& c : cases) {
    TCFile file((dvtest::PastaFixtures() + QStringLiteral("/xls/")) + c.file, TCFile::OpenForReading);
    const std::vector<Rec> records = ParseDirectly(StreamBytes(file.Root()->FindStream("Workbook")));
    auto it = std::find_if(records.begin(), records.end(), [](const Rec& r) { return r.type == 0x002F; });
    ASSERT_NE(it, records.end());
    const FilePass fp = FilePassOf(*it);
    // Stays empty when a key is found, so one comparison at the end covers both outcomes.
    QString error;
    try {
      EXPECT_EQ(KeyForFilePass(c.password, standard, fp.salt, fp.verifier, fp.hash).size(), 16);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error) << c.file << " " << c.password;
  }
}

TEST(XlsCrypt, Rc4KnownAnswer) {
  // The published test vector: key "Key", plaintext "Plaintext".
  TRC4 rc4;
  rc4.Init(reinterpret_cast<const unsigned char*>("Key"), 3);
  QByteArray data = "Plaintext";
  // Apply works in place and keeps the length: nine bytes in, nine bytes out.
  rc4.Apply(reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
  EXPECT_EQ(data.toHex(), "bbf316e8d940af0ad3");
}

// Decrypting the whole stream: every cell record after FILEPASS must come out
// as the values the fixture was made with, also where a record crosses a
// 1,024-byte boundary.
TEST(XlsBiffStream, DecryptsAnEncryptedWorkbookAcrossBlocks) {
  for (const char* name : {"rc4_user.xls", "rc4_default.xls"}) {
    SCOPED_TRACE(name);
    TCFile file((dvtest::PastaFixtures() + QStringLiteral("/xls/")) + name, TCFile::OpenForReading);
    TCFileStream* source = file.Root()->FindStream("Workbook");
    // Taken from the encrypted bytes, so only types and offsets are of use here; the bodies to be
    // tested come from the stream below.
    const std::vector<Rec> layout = ParseDirectly(StreamBytes(source));

    TBIFFStream stream(source);
    stream.Rewind();
    std::vector<Rec> records;
    size_t index = 0;
    while (stream.ReadRecord()) {
      TBIFFRecord& r = stream.Record();
      // Guards the layout lookups that follow, should the stream deliver more records than were
      // parsed directly.
      ASSERT_LT(index, layout.size());
      EXPECT_EQ(r.Type, layout[index].type);  // headers are never encrypted
      records.push_back({r.Type, r.Body.Data(), layout[index].offset});
      ++index;
      // The key has to be set before the next ReadRecord, because the records after this one are
      // encrypted. The FILEPASS body itself is readable without a key, which is what makes
      // deriving the digest here possible.
      if (r.Type == 0x002F) {
        const FilePass fp = FilePassOf(records.back());
        QByteArray digest;
        ASSERT_TRUE(VerifyPassword(std::strcmp(name, "rc4_user.xls") == 0 ? "datavarro" : "VelvetSweatshop",
                                   fp.salt, fp.verifier, fp.hash, digest));
        stream.SetDecryptionKey(digest);
        EXPECT_TRUE(stream.Decrypting());
      }
    }
    EXPECT_EQ(records.size(), layout.size());
    EXPECT_EQ(records.back().type, 0x000A);

    int labels = 0, numbers = 0, crossing = 0;
    bool sheetName = false;
    for (const Rec& r : records) {
      // In a sheet record the name starts at byte 8, after a four-byte position, two bytes of
      // flags, the length and the character-width flag.
      if (r.type == 0x0085 && r.body.mid(8).contains("Cifrada")) sheetName = true;
      if (r.type == 0x00FD) {  // LABELSST: row, column, XF, string index
        const quint16 row = Word(r.body, 0);
        EXPECT_LT(row, 300);
        EXPECT_EQ(Word(r.body, 2), 0);
        // The fixture's string index equals the row, so a wrongly decrypted body is caught by
        // comparing two of its own fields.
        EXPECT_EQ(Word(r.body, 6) | (Word(r.body, 8) << 16), row);
        ++labels;
        crossing += CrossesBlock(r);
      }
      if (r.type == 0x027E || r.type == 0x0203) {  // RK or NUMBER in column B: row x 1.5
        const quint16 row = Word(r.body, 0);
        EXPECT_EQ(Word(r.body, 2), 1);
        double value = 0;
        if (r.type == 0x0203) {
          // The eight bytes of the double follow row, column and XF. They are copied with memcpy
          // because a byte buffer gives no promise of alignment.
          std::memcpy(&value, r.body.constData() + 6, 8);
        } else {
          // An RK value packs a number into 30 bits with two flags below. Bit 1 marks an integer,
          // otherwise the bits are the top of a double; bit 0 asks for division by 100. Row 3
          // holds 4.5, which may be stored as the double part 0x40120000 or as 450 with both
          // flags, 450 x 4 + 3 = 1,803.
          const quint32 rk = Word(r.body, 6) | (static_cast<quint32>(Word(r.body, 8)) << 16);
          if (rk & 2) {
            // The cast to signed comes before the shift so that negative integers keep their sign.
            value = static_cast<qint32>(rk) >> 2;
          } else {
            const quint64 bits = static_cast<quint64>(rk & 0xFFFFFFFC) << 32;
            std::memcpy(&value, &bits, 8);
          }
          if (rk & 1) value /= 100;
        }
        EXPECT_DOUBLE_EQ(value, row * 1.5) << row;
        ++numbers;
        crossing += CrossesBlock(r);
      }
    }
    EXPECT_TRUE(sheetName);
    // Exact counts matter here: the checks inside the loop would pass unnoticed if records were
    // missing.
    EXPECT_EQ(labels, 300);
    EXPECT_EQ(numbers, 300);
    EXPECT_GT(crossing, 0);
  }
}

}  // namespace xls_biff_test
