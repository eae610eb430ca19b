/*
 * Reads and writes compound documents, the container of Excel 97-2003 workbooks, whole in memory.
 * On opening, TCFile::Load hands the bytes to DocumentReader, which turns the allocation tables
 * into a tree of storages whose streams share one image and keep offsets into it. On creating,
 * streams collect their own bytes, and WriteDocument lays them all out at once when Bytes or
 * Commit is called. Structural failures travel as Damaged and leave as ECFileError.
 */
#include "app/xls/CFile.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <functional>

#include "app/xls/XLSText.h"
#include "platform/Erros.h"

namespace xls {

// The bytes of an opened document, shared by its streams.
struct TCFileImage {
  QByteArray bytes;
};

QString ECFileError::MessageOf(quint8 code) {
  static const char* const messages[9] = {
      "Can not create a file",
      "Can not create a stream",
      "Can not create a storage",
      "Can not open a file (probably it is already opened or does not exist)",
      "Can not open a stream",
      "Can not open a storage",
      "Can not set stream position",
      "Can not commit a storage",
      "File is not an Excel 97-2003 workbook",
  };
  return code < 9 ? QString::fromLatin1(messages[code]) : QString();
}

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kMaxNesting = 64;
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Little-endian whatever the host: bytes FE FF give 0xFFFE. Neither this nor Long checks bounds,
// so callers must already know that the bytes exist.
quint16 Word(const QByteArray& b, qint64 at) {
  return static_cast<quint16>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
quint32 Long(const QByteArray& b, qint64 at) {
  return static_cast<quint32>(Word(b, at)) | (static_cast<quint32>(Word(b, at + 2)) << 16);
}

// A document that cannot be read; code is the ECFileError code to raise.
struct Damaged {
  quint8 code;
};
constexpr quint8 kNaoEPlanilha = 8;

// Reads the structures of a compound document held in memory. Every sector
// number is checked against the file and every chain against cycles.
class DocumentReader {
 public:
  explicit DocumentReader(std::shared_ptr<TCFileImage> image) : image_(std::move(image)), b_(image_->bytes) {}

  // The order matters: the header gives the sector size, the FAT is needed to follow a chain, the
  // directory is itself a chain, and the mini stream starts where the root entry says. Entry 0
  // must be the root, type 5, and is marked visited so that no tree link can lead back to it.
  std::unique_ptr<TCFileStorage> Read() {
    ReadHeader();
    ReadFat();
    directory_ = ChainBytes(Long(b_, 48), 3);
    entryCount_ = static_cast<quint32>(directory_.size() / 128);
    if (entryCount_ == 0 || EntryType(0) != 5) throw Damaged{3};
    ReadMiniFat();
    visited_.assign(entryCount_, false);
    visited_[0] = true;
    auto root = std::make_unique<TCFileStorage>(QStringLiteral("Root Entry"));
    LoadChildren(*root, 0, 3, 0);
    return root;
  }

 private:
  void ReadHeader() {
    // Bytes that are no compound document at all (a text file named .xls,
    // say) are told apart from a document that cannot be opened.
    if (b_.size() < 8 || std::memcmp(b_.constData(), kSignature, 8) != 0) throw Damaged{kNaoEPlanilha};
    if (b_.size() < 512) throw Damaged{3};
    if (Word(b_, 28) != 0xFFFE) throw Damaged{3};
    const quint16 shift = Word(b_, 30);
    if (shift != 9 && shift != 12) throw Damaged{3};
    sectorSize_ = 1 << shift;
    if (Word(b_, 32) != 6) throw Damaged{3};
    major_ = Word(b_, 26);
    miniCutoff_ = Long(b_, 56);
    // A last sector cut short reads as if padded with zeros.
    const qint64 rest = (b_.size() - sectorSize_) % sectorSize_;
    // With 512-byte sectors a file of 1300 bytes has rest 276, gets 236 zeros and ends at 1536, so
    // sectorCount_ is 2. The append changes the shared image itself, which lets the streams read
    // the padded sector too.
    if (b_.size() > sectorSize_ && rest != 0) b_.append(QByteArray(sectorSize_ - rest, '\0'));
    sectorCount_ = b_.size() > sectorSize_ ? static_cast<quint32>((b_.size() - sectorSize_) / sectorSize_) : 0;
  }

  // The header takes the place of one sector, so with 512-byte sectors sector 0 starts at 512 and
  // sector 2 at 1536.
  qint64 SectorOffset(quint32 sector) const { return (static_cast<qint64>(sector) + 1) * sectorSize_; }

  void ReadFat() {
    // The header lists up to 109 FAT sectors; further numbers come from DIFAT sectors, whose last
    // entry links to the next one. With 512-byte sectors each holds 127 numbers and the link.
    // Refusing a DIFAT sector seen before keeps the loop finite.
    const quint32 fatCount = Long(b_, 44);
    if (fatCount > sectorCount_) throw Damaged{3};
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(Long(b_, 76 + 4 * i));
    quint32 difat = Long(b_, 68);
    std::vector<bool> seen(sectorCount_, false);
    const int perDifat = sectorSize_ / 4 - 1;
    while (fatSectors.size() < fatCount) {
      if (difat >= sectorCount_ || seen[difat]) throw Damaged{3};
      seen[difat] = true;
      const qint64 at = SectorOffset(difat);
      for (int i = 0; i < perDifat && fatSectors.size() < fatCount; ++i) fatSectors.push_back(Long(b_, at + 4 * i));
      difat = Long(b_, at + 4 * perDifat);
    }
    const int perSector = sectorSize_ / 4;
    fat_.reserve(fatSectors.size() * static_cast<size_t>(perSector));
    for (quint32 s : fatSectors) {
      if (s >= sectorCount_) throw Damaged{3};
      const qint64 at = SectorOffset(s);
      for (int i = 0; i < perSector; ++i) fat_.push_back(Long(b_, at + 4 * i));
    }
  }

  // The sectors of a chain, in order.
  std::vector<quint32> Chain(quint32 start, quint8 failure) const {
    // A start of kEndOfChain gives an empty list. A number outside the file or the FAT, or one met
    // twice, raises the caller's failure code, so a loop such as 5, 7, 5 stops at the second 5.
    std::vector<quint32> sectors;
    std::vector<bool> seen(sectorCount_, false);
    for (quint32 s = start; s != kEndOfChain;) {
      if (s >= sectorCount_ || s >= fat_.size() || seen[s]) throw Damaged{failure};
      seen[s] = true;
      sectors.push_back(s);
      s = fat_[s];
    }
    return sectors;
  }

  QByteArray ChainBytes(quint32 start, quint8 failure) const {
    QByteArray out;
    for (quint32 s : Chain(start, failure)) out += b_.mid(SectorOffset(s), sectorSize_);
    return out;
  }

  void ReadMiniFat() {
    const QByteArray miniFatBytes = Long(b_, 60) == kEndOfChain ? QByteArray() : ChainBytes(Long(b_, 60), 3);
    for (qint64 i = 0; i + 4 <= miniFatBytes.size(); i += 4) miniFat_.push_back(Long(miniFatBytes, i));
    const quint32 start = EntryLong(0, 116);
    if (start != kEndOfChain && start != kFreeSector) miniStream_ = Chain(start, 3);
  }

  quint8 EntryType(quint32 e) const { return static_cast<quint8>(directory_[static_cast<qint64>(e) * 128 + 66]); }
  quint32 EntryLong(quint32 e, int at) const { return Long(directory_, static_cast<qint64>(e) * 128 + at); }

  QString EntryName(quint32 e) const {
    const qint64 base = static_cast<qint64>(e) * 128;
    // The stored length is in bytes and counts the terminator, so "Book" has 10 and gives 5 units,
    // the last being the zero that ends the loop. The cap of 32 keeps a bad length inside the
    // 64-byte name field.
    const int length = std::min<int>(Word(directory_, base + 64) / 2, 32);
    QString name;
    for (int i = 0; i < length; ++i) {
      const quint16 c = Word(directory_, base + 2 * i);
      if (c == 0) break;
      name += QChar(c);
    }
    return name;
  }

  qint64 EntrySize(quint32 e) const {
    const qint64 low = EntryLong(e, 120);
    // The upper half of the size counts from major version 4 on; in version 3 files it may hold
    // leftovers and is ignored.
    const qint64 high = major_ >= 4 ? EntryLong(e, 124) : 0;
    return (high << 32) | low;
  }

  // The elements of a storage: the entries of its red-black tree, in order.
  void LoadChildren(TCFileStorage& storage, quint32 entry, quint8 failure, int depth) {
    // The entries of one storage are walked with an explicit stack, so a deep tree costs no
    // recursion; only nested storages recurse, and depth bounds that. visited_ covers the whole
    // directory, so an entry reached twice, by a cycle or from two storages, is refused.
    if (depth > kMaxNesting) throw Damaged{failure};
    std::vector<quint32> stack;
    quint32 node = EntryLong(entry, 76);
    auto descendLeft = [&](quint32 n) {
      while (n != kNoStream) {
        if (n >= entryCount_ || visited_[n]) throw Damaged{failure};
        visited_[n] = true;
        stack.push_back(n);
        n = EntryLong(n, 68);
      }
    };
    descendLeft(node);
    while (!stack.empty()) {
      const quint32 n = stack.back();
      stack.pop_back();
      AddElement(storage, n, depth);
      descendLeft(EntryLong(n, 72));
    }
  }

  void AddElement(TCFileStorage& storage, quint32 e, int depth) {
    const quint8 type = EntryType(e);
    if (type == 1) {
      auto sub = std::make_unique<TCFileStorage>(EntryName(e));
      LoadChildren(*sub, e, 5, depth + 1);
      storage.AddItem(std::move(sub));
    } else if (type == 2) {
      storage.AddItem(OpenStream(e));
    }
  }

  std::unique_ptr<TCFileStream> OpenStream(quint32 e) const {
    const qint64 size = EntrySize(e);
    if (size < 0 || size > 0x7FFFFFFF) throw Damaged{4};
    std::vector<qint64> units;
    int unitSize = sectorSize_;
    const quint32 start = EntryLong(e, 116);
    if (size == 0) {
      // nothing to map
    } else if (size < miniCutoff_) {
      // A mini unit is found in two steps: with 512-byte sectors, unit 10 lies at 640 in the mini
      // stream, which is byte 128 of the second sector in miniStream_. The loop stops once the
      // units cover size, so the rest of the chain goes unread.
      unitSize = 64;
      std::vector<bool> seen(miniFat_.size(), false);
      for (quint32 s = start; s != kEndOfChain && static_cast<qint64>(units.size()) * 64 < size;) {
        if (s >= miniFat_.size() || seen[s]) throw Damaged{4};
        seen[s] = true;
        const qint64 offset = static_cast<qint64>(s) * 64;
        const auto index = static_cast<size_t>(offset / sectorSize_);
        if (index >= miniStream_.size()) throw Damaged{4};
        units.push_back(SectorOffset(miniStream_[index]) + offset % sectorSize_);
        s = miniFat_[s];
      }
    } else {
      std::vector<bool> seen(sectorCount_, false);
      for (quint32 s = start; s != kEndOfChain && static_cast<qint64>(units.size()) * sectorSize_ < size;) {
        if (s >= sectorCount_ || s >= fat_.size() || seen[s]) throw Damaged{4};
        seen[s] = true;
        units.push_back(SectorOffset(s));
        s = fat_[s];
      }
    }
    // Both loops also end at kEndOfChain, so a chain shorter than the size is caught here.
    // TCFileStream::Read relies on this: it indexes units_ with no check of its own.
    if (static_cast<qint64>(units.size()) * unitSize < size) throw Damaged{4};
    return std::make_unique<TCFileStream>(EntryName(e), image_, std::move(units), unitSize, size);
  }

  // Must stay declared before b_: members are initialised in this order, and b_ refers to the
  // bytes inside the image.
  std::shared_ptr<TCFileImage> image_;
  QByteArray& b_;
  int sectorSize_ = 512;
  quint16 major_ = 3;
  quint32 miniCutoff_ = 4096;
  quint32 sectorCount_ = 0;
  std::vector<quint32> fat_;
  std::vector<quint32> miniFat_;
  std::vector<quint32> miniStream_;
  QByteArray directory_;
  quint32 entryCount_ = 0;
  std::vector<bool> visited_;
};

// ---------------------------------------------------------------------------
// Writing a new document (version 3, 512-byte sectors).

void PutWord(QByteArray& b, qint64 at, quint16 v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void PutLong(QByteArray& b, qint64 at, quint32 v) {
  PutWord(b, at, static_cast<quint16>(v & 0xFFFF));
  PutWord(b, at + 2, static_cast<quint16>(v >> 16));
}

// Directory order: shorter names first, then by the upper-cased names.
bool NameLess(const QString& a, const QString& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a.toUpper() < b.toUpper();
}

// Works in two passes: first each part gets its sectors by growing fat, where the index is the
// sector number, then the buffer is allocated at its final size and filled. The entries point to
// bytes that the streams of root own, so root must not change meanwhile.
QByteArray WriteDocument(const TCFileStorage& root) {
  constexpr int ss = 512;
  constexpr quint32 cutoff = 4096;
  struct Entry {
    QString name;
    const QByteArray* data;
    quint32 start = kEndOfChain;
    quint32 left = kNoStream, right = kNoStream;
    bool red = false;
  };
  std::vector<Entry> streams;
  for (int i = 0; i < root.Count(); ++i)
    if (auto* s = dynamic_cast<const TCFileStream*>(root.Item(i))) streams.push_back({s->Name(), &s->WrittenData()});
  // Sorting comes first because the position in streams, plus one, becomes the directory id, and
  // build makes a search tree just by halving this order.
  std::sort(streams.begin(), streams.end(), [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });

  // Small streams live in the mini stream, 64-byte units.
  QByteArray mini;
  std::vector<quint32> miniFat;
  for (Entry& e : streams) {
    // Empty streams keep kEndOfChain and occupy nothing. A stream of 100 bytes takes two units,
    // linked in miniFat, and 28 zeros pad it so that the next one starts on a 64-byte boundary.
    if (e.data->isEmpty() || static_cast<quint32>(e.data->size()) >= cutoff) continue;
    const auto units = static_cast<quint32>((e.data->size() + 63) / 64);
    e.start = static_cast<quint32>(miniFat.size());
    for (quint32 u = 0; u < units; ++u) miniFat.push_back(u + 1 < units ? e.start + u + 1 : kEndOfChain);
    mini += *e.data;
    mini.append(QByteArray(static_cast<qsizetype>(units) * 64 - e.data->size(), '\0'));
  }
  auto sectorsFor = [](qint64 bytes) { return static_cast<quint32>((bytes + ss - 1) / ss); };

  // Sector layout: mini stream, big streams, directory, mini FAT, FAT, DIFAT.
  std::vector<quint32> fat;
  // Appends count linked sectors and returns the first: with 3 sectors in fat, a count of 3 adds
  // 4, 5 and the end mark and returns 3. The order of these calls thus fixes the order of the
  // parts in the file.
  auto chain = [&fat](quint32 count) {
    const auto first = static_cast<quint32>(fat.size());
    for (quint32 i = 0; i < count; ++i) fat.push_back(i + 1 < count ? first + i + 1 : kEndOfChain);
    return count ? first : kEndOfChain;
  };
  const quint32 miniStart = chain(sectorsFor(mini.size()));
  for (Entry& e : streams)
    if (static_cast<quint32>(e.data->size()) >= cutoff) e.start = chain(sectorsFor(e.data->size()));
  const auto entries = static_cast<quint32>(streams.size() + 1);
  const quint32 dirStart = chain(sectorsFor(static_cast<qint64>(entries) * 128));
  const quint32 miniFatSectors = sectorsFor(static_cast<qint64>(miniFat.size()) * 4);
  const quint32 miniFatStart = chain(miniFatSectors);
  const auto dataSectors = static_cast<quint32>(fat.size());
  quint32 fatSectors = 1, difatSectors = 0;
  // The FAT must also cover its own sectors and those of the DIFAT, so it grows until it fits. For
  // 127 data sectors one FAT sector is enough, as 127 + 1 = 128; for 128 two are needed. The DIFAT
  // begins with the 110th FAT sector.
  for (;;) {
    difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
    if (fatSectors * 128 >= dataSectors + fatSectors + difatSectors) break;
    ++fatSectors;
  }
  const quint32 fatStart = dataSectors;
  for (quint32 i = 0; i < fatSectors; ++i) fat.push_back(kFatSector);
  const quint32 difatStart = static_cast<quint32>(fat.size());
  for (quint32 i = 0; i < difatSectors; ++i) fat.push_back(kDifatSector);
  fat.resize(static_cast<size_t>(fatSectors) * 128, kFreeSector);

  // A balanced tree of the streams; the deepest level is red when the tree is
  // not full, so every path holds the same number of black nodes.
  int maxDepth = 0;
  std::function<quint32(int, int, int)> build = [&](int lo, int hi, int depth) -> quint32 {
    if (lo > hi) return kNoStream;
    const int mid = (lo + hi) / 2;
    maxDepth = std::max(maxDepth, depth);
    streams[static_cast<size_t>(mid)].left = build(lo, mid - 1, depth + 1);
    streams[static_cast<size_t>(mid)].right = build(mid + 1, hi, depth + 1);
    return static_cast<quint32>(mid + 1);
  };
  const quint32 child = build(0, static_cast<int>(streams.size()) - 1, 0);
  const auto n = static_cast<int>(streams.size());
  // Full means that n is one less than a power of two: 3 gives 4 & 3 = 0, while 4 gives 5 & 4 = 4.
  // With 4 streams the single node at depth 2 turns red and the others stay black. paint runs
  // after build because it needs the final maxDepth.
  const bool full = ((n + 1) & n) == 0;
  std::function<void(quint32, int)> paint = [&](quint32 id, int depth) {
    if (id == kNoStream) return;
    Entry& e = streams[id - 1];
    e.red = !full && depth == maxDepth;
    paint(e.left, depth + 1);
    paint(e.right, depth + 1);
  };
  paint(child, 0);

  const quint32 totalSectors = static_cast<quint32>(fat.size() > 0 ? dataSectors + fatSectors + difatSectors : 0);
  // One sector more than counted, for the header. The zero fill also pads the tail of each part,
  // so the copies below write just the real bytes.
  QByteArray out(static_cast<qsizetype>(totalSectors + 1) * ss, '\0');
  auto sectorAt = [](quint32 s) { return (static_cast<qint64>(s) + 1) * ss; };

  // Header.
  std::memcpy(out.data(), kSignature, 8);
  PutWord(out, 24, 0x003E);
  PutWord(out, 26, 3);
  PutWord(out, 28, 0xFFFE);
  PutWord(out, 30, 9);
  PutWord(out, 32, 6);
  PutLong(out, 44, fatSectors);
  PutLong(out, 48, dirStart);
  PutLong(out, 56, cutoff);
  PutLong(out, 60, miniFatSectors ? miniFatStart : kEndOfChain);
  PutLong(out, 64, miniFatSectors);
  PutLong(out, 68, difatSectors ? difatStart : kEndOfChain);
  PutLong(out, 72, difatSectors);
  for (int i = 0; i < 109; ++i) PutLong(out, 76 + 4 * i, static_cast<quint32>(i) < fatSectors ? fatStart + i : kFreeSector);
  for (quint32 d = 0; d < difatSectors; ++d) {
    const qint64 at = sectorAt(difatStart + d);
    for (quint32 i = 0; i < 127; ++i) {
      // k continues after the 109 numbers in the header: the first DIFAT sector covers 109 to 235,
      // the second starts at 236. The FAT sectors lie next to each other, so k is simply added to
      // fatStart.
      const quint32 k = 109 + d * 127 + i;
      PutLong(out, at + 4 * i, k < fatSectors ? fatStart + k : kFreeSector);
    }
    PutLong(out, at + 4 * 127, d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
  }

  // Data.
  if (!mini.isEmpty()) std::memcpy(out.data() + sectorAt(miniStart), mini.constData(), static_cast<size_t>(mini.size()));
  for (const Entry& e : streams)
    if (static_cast<quint32>(e.data->size()) >= cutoff)
      std::memcpy(out.data() + sectorAt(e.start), e.data->constData(), static_cast<size_t>(e.data->size()));
  auto writeEntry = [&](quint32 id, const QString& name, quint8 type, bool red, quint32 left, quint32 right,
                        quint32 childId, quint32 start, quint32 size) {
    const qint64 at = sectorAt(dirStart) + static_cast<qint64>(id) * 128;
    // Thirty-one characters and a terminator fill the 64-byte name field; the terminator is
    // already zero in out. The length counts it and is in bytes, so "Root Entry" gives 22.
    const QString cut = name.left(31);
    for (qsizetype i = 0; i < cut.size(); ++i) PutWord(out, at + 2 * i, cut[i].unicode());
    PutWord(out, at + 64, static_cast<quint16>((cut.size() + 1) * 2));
    out[at + 66] = static_cast<char>(type);
    out[at + 67] = red ? 0 : 1;
    PutLong(out, at + 68, left);
    PutLong(out, at + 72, right);
    PutLong(out, at + 76, childId);
    PutLong(out, at + 116, start);
    PutLong(out, at + 120, size);
  };
  const quint32 dirSlots = sectorsFor(static_cast<qint64>(entries) * 128) * 4;
  // Runs before writeEntry, which overwrites the slots in use. In the unused ones a zero link
  // would name the root entry instead of nothing: one stream makes two entries and leaves slots 2
  // and 3 of the sector empty.
  for (quint32 id = 0; id < dirSlots; ++id) {
    const qint64 at = sectorAt(dirStart) + static_cast<qint64>(id) * 128;
    PutLong(out, at + 68, kNoStream);
    PutLong(out, at + 72, kNoStream);
    PutLong(out, at + 76, kNoStream);
  }
  writeEntry(0, QStringLiteral("Root Entry"), 5, false, kNoStream, kNoStream, child,
             mini.isEmpty() ? kEndOfChain : miniStart, static_cast<quint32>(mini.size()));
  for (size_t i = 0; i < streams.size(); ++i) {
    const Entry& e = streams[i];
    writeEntry(static_cast<quint32>(i + 1), e.name, 2, e.red, e.left, e.right, kNoStream, e.start,
               static_cast<quint32>(e.data->size()));
  }
  for (size_t i = 0; i < miniFat.size(); ++i) PutLong(out, sectorAt(miniFatStart) + static_cast<qint64>(4 * i), miniFat[i]);
  for (quint32 i = static_cast<quint32>(miniFat.size()); i < miniFatSectors * 128; ++i)
    PutLong(out, sectorAt(miniFatStart) + 4 * static_cast<qint64>(i), kFreeSector);
  for (size_t i = 0; i < fat.size(); ++i) PutLong(out, sectorAt(fatStart) + static_cast<qint64>(4 * i), fat[i]);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Streams

TCFileStream::TCFileStream(QString name, std::shared_ptr<const TCFileImage> image, std::vector<qint64> units,
                           int unitSize, qint64 size)
    : TCFileItem(std::move(name)), image_(std::move(image)), units_(std::move(units)), unitSize_(unitSize), size_(size) {}

TCFileStream::TCFileStream(QString name) : TCFileItem(std::move(name)), writable_(true) {}

// Returns fewer bytes than asked near the end and 0 at or past it. The bytes of an opened document
// are gathered unit by unit: with 512-byte units, position 1000 is byte 488 of unit 1, so at most
// 24 bytes are copied before going on to unit 2.
qint32 TCFileStream::Read(void* buffer, qint32 count) {
  if (!buffer || count <= 0) return 0;
  const qint64 size = writable_ ? data_.size() : size_;
  if (position_ >= size) return 0;
  const qint64 n = std::min<qint64>(count, size - position_);
  auto* out = static_cast<char*>(buffer);
  if (writable_) {
    std::memcpy(out, data_.constData() + position_, static_cast<size_t>(n));
  } else {
    const QByteArray& bytes = image_->bytes;
    qint64 done = 0;
    while (done < n) {
      const qint64 at = position_ + done;
      const qint64 unit = at / unitSize_, within = at % unitSize_;
      const qint64 take = std::min<qint64>(n - done, unitSize_ - within);
      std::memcpy(out + done, bytes.constData() + units_[static_cast<size_t>(unit)] + within, static_cast<size_t>(take));
      done += take;
    }
  }
  position_ += n;
  return static_cast<qint32>(n);
}

qint32 TCFileStream::Write(const void* buffer, qint32 count) {
  if (!writable_ || !buffer || count <= 0) return 0;
  // All or nothing: a write that would pass 0x7FFFFFFF, the largest position a qint32 can hold,
  // stores no byte and returns 0.
  if (position_ + count > 0x7FFFFFFF) return 0;
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

// Origin 1 counts from the current position, 2 from the end, other values from the start. A target
// outside 0 to 0x7FFFFFFF leaves the position alone; SetPosition detects that by comparing the
// result. A target past the end is accepted.
qint32 TCFileStream::Seek(qint32 offset, int origin) {
  qint64 base = 0;
  if (origin == 1) base = position_;
  else if (origin == 2) base = writable_ ? data_.size() : size_;
  const qint64 target = base + offset;
  if (target >= 0 && target <= 0x7FFFFFFF) position_ = target;
  return static_cast<qint32>(position_);
}

qint32 TCFileStream::Size() {
  const qint32 keep = Position();
  const qint32 size = Seek(0, 2);
  Seek(keep, 0);
  return size;
}

void TCFileStream::SetPosition(qint32 position) {
  if (Seek(position, 0) != position) throw ECFileError(6);
}

bool TCFileStream::WriteByte(quint8 value) { return Write(&value, 1) == 1; }

bool TCFileStream::WriteWord(quint16 value) {
  // The bytes are split by hand so that the file is little-endian on every host: 0x0809 is written
  // as 09 08.
  const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  return Write(b, 2) == 2;
}

bool TCFileStream::WriteLongWord(quint32 value) {
  const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return Write(b, 4) == 4;
}

bool TCFileStream::WriteBuffer(const void* buffer, qint32 count) { return buffer && Write(buffer, count) == count; }

bool TCFileStream::ReadWord(void* buffer) { return buffer && Read(buffer, 2) == 2; }

bool TCFileStream::ReadBuffer(void* buffer, qint32 count) { return buffer && Read(buffer, count) > 0; }

// ---------------------------------------------------------------------------
// Storages and files

TCFileItem* TCFileStorage::FindItem(const QString& name) const {
  // Names are compared as upper-cased ANSI text, so case makes no difference, and the first match
  // in items_ wins. The storage keeps ownership of the result.
  const QByteArray wanted = AnsiUpperCase(WideToAnsi(name));
  for (const auto& item : items_)
    if (AnsiUpperCase(WideToAnsi(item->Name())) == wanted) return item.get();
  return nullptr;
}

TCFileStream* TCFileStorage::CreateStream(const QString& name) {
  // The limit of 31 matches the name field in WriteDocument, so a name accepted here is not cut
  // there. The storage owns the new stream.
  if (!writable_ || name.isEmpty() || name.size() > 31) throw ECFileError(1);
  auto stream = std::make_unique<TCFileStream>(name);
  TCFileStream* result = stream.get();
  items_.push_back(std::move(stream));
  return result;
}

TCFile::TCFile(const QString& fileName, quint8 mode) : fileName_(fileName), mode_(mode) {
  if (mode == OpenForReading) {
    root_ = std::make_unique<TCFileStorage>(QStringLiteral("Root Entry"));
    QFile file(fileName);
    if (fileName.isEmpty() || fileName.size() > 259 || !file.open(QIODevice::ReadOnly) || file.size() > 0x7FFFFFFF)
      throw ECFileError(3);
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) throw ECFileError(3);
    Load(bytes, 3);
  } else if (mode == CreateOnDisk || mode == CreateInMemory) {
    // Just an empty file reaches the disk here; the content follows in Commit. If opening fails
    // the constructor throws, so the destructor does not run and no write is tried later.
    if (mode == CreateOnDisk) {
      // The file is replaced at once, as creating a document does.
      QFile file(fileName);
      if (fileName.isEmpty() || fileName.size() > 259 || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ECFileError(0);
    }
    root_ = std::make_unique<TCFileStorage>(QStringLiteral("Root Entry"));
    root_->writable_ = true;
  }
}

std::unique_ptr<TCFile> TCFile::CreateFromBytes(const QByteArray& bytes) {
  std::unique_ptr<TCFile> file(new TCFile());
  // The reading mode keeps the destructor from writing anything. The 0 given to Load makes a
  // damaged document fail with code 0 instead of 3.
  file->mode_ = OpenForReading;
  file->root_ = std::make_unique<TCFileStorage>(QStringLiteral("Root Entry"));
  file->Load(bytes, 0);
  return file;
}

std::unique_ptr<TCFile> TCFile::CreateFromStream(QIODevice& source) {
  // A sequential source cannot seek and is read from where it stands; others are rewound first.
  // The size is tested after each chunk, so an endless source is stopped just past 0x7FFFFFFF
  // bytes.
  if (!source.isReadable() || (!source.isSequential() && !source.seek(0))) throw ECFileError(0);
  QByteArray bytes;
  for (;;) {
    const QByteArray chunk = source.read(100000);
    if (chunk.isEmpty()) break;
    bytes += chunk;
    if (bytes.size() > 0x7FFFFFFF) throw ECFileError(0);
  }
  return CreateFromBytes(bytes);
}

void TCFile::Load(const QByteArray& bytes, quint8 failureCode) {
  // The streams share ownership of this image, so it outlives the reader. root_ is replaced only
  // if Read succeeds. Code 3, the general structural failure, becomes failureCode; 4, 5 and 8 pass
  // unchanged.
  auto image = std::make_shared<TCFileImage>();
  image->bytes = bytes;
  try {
    root_ = DocumentReader(image).Read();
  } catch (const Damaged& d) {
    // A document that is not a compound file, or whose structures are
    // broken, fails like a file that cannot be opened.
    throw ECFileError(d.code == 3 ? failureCode : d.code);
  }
}

QByteArray TCFile::Bytes() const {
  // An empty result means there is nothing writable, not that the document has no streams: a
  // created file without streams still yields a header, a directory sector and a FAT sector, 1536
  // bytes.
  if (!root_ || !root_->writable_) return QByteArray();
  return WriteDocument(*root_);
}

void TCFile::Commit() {
  if (mode_ != CreateOnDisk || !root_) return;
  // QSaveFile writes to a temporary file and renames it on commit, so a failure part way leaves
  // the file at fileName_ as it was. committed_ is set only at the end, so after a failure the
  // destructor tries once more.
  QSaveFile file(fileName_);
  if (!file.open(QIODevice::WriteOnly)) throw ECFileError(7);
  const QByteArray bytes = Bytes();
  if (file.write(bytes) != bytes.size() || !file.commit()) throw ECFileError(7);
  committed_ = true;
}

TCFile::~TCFile() {
  // The write can still use root_, since members are destroyed after this body. Files opened for
  // reading or created in memory are skipped.
  if (mode_ == CreateOnDisk && !committed_) {
    Ignora("TCFile::~TCFile", "a destructor cannot report; callers that need to know call Commit",
           [this] { Commit(); });
  }
}

}  // namespace xls
