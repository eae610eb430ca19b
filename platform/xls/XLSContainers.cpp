/*
 * Gives the spreadsheet code its lists, stacks, keyed lookups and byte stream. A hash table asks
 * GetKey for an item's key, turns that key into a bucket number with a CRC and then compares whole
 * keys inside the bucket. The hashed lists store positions cast to item pointers, so the table and
 * the list behind it have to change together. A hit is told by found_ and not by the returned
 * pointer, which may be null for a real entry. The stream's integer reads all go through ReadExact
 * and build their value byte by byte, whatever the byte order of the machine.
 */
#include "platform/xls/XLSContainers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/os/Codec.h"

namespace xls {

void RaiseListIndexError(qint64 index) {
  throw EListError(QStringLiteral("List index (%1) out of bounds").arg(index));
}

// ---------------------------------------------------------------------------

const QByteArray& TAnsiStringList::Get(int i) const {
  if (i < 0 || i >= Count()) RaiseListIndexError(i);
  // The reference points into the vector, so a later Add, Delete or Sort can leave it dangling or
  // showing another text.
  return items_[static_cast<size_t>(i)];
}

// The first text gives 1, its count, whereas THashedStringList::Add gives 0, its position.
int TAnsiStringList::Add(const QByteArray& text) {
  items_.push_back(text);
  return Count();
}

void TAnsiStringList::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  items_.erase(items_.begin() + i);
}

// Linear search by exact bytes, so case matters; of duplicates the lowest index is returned.
int TAnsiStringList::IndexOf(const QByteArray& text) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == text) return static_cast<int>(i);
  return -1;
}

void TAnsiStringList::Sort() {
  // Dictionary order of the texts: letters compare regardless of case first,
  // and of two texts that differ only in case the lower-case one comes first.
  std::stable_sort(items_.begin(), items_.end(), [](const QByteArray& a, const QByteArray& b) {
    // Decoding first lets accented letters take part in the case-insensitive comparison, which raw
    // bytes would not allow.
    const QString wa = os::FromCp1252(a), wb = os::FromCp1252(b);
    const int c = QString::compare(wa, wb, Qt::CaseInsensitive);
    if (c != 0) return c < 0;
    // A lower-case letter has the higher character code, so "greater" here puts it first: "b",
    // "A", "a" sorts to "a", "A", "b".
    return QString::compare(wa, wb, Qt::CaseSensitive) > 0;
  });
}

QByteArray TStringStack::Pop() {
  // back() on an empty vector is undefined, so an empty stack raises the list error with index -1
  // instead.
  if (items_.empty()) RaiseListIndexError(-1);
  QByteArray top = std::move(items_.back());
  items_.pop_back();
  return top;
}

void* TOrderedList::Peek() const {
  if (items_.empty()) RaiseListIndexError(-1);
  return items_.back();
}

void* TOrderedList::Pop() {
  if (items_.empty()) RaiseListIndexError(-1);
  void* top = items_.back();
  items_.pop_back();
  return top;
}

// ---------------------------------------------------------------------------

namespace {
// Entry n is the effect of shifting byte n out of the register bit by bit. For n = 128, seven
// plain shifts leave 1 and the eighth yields 0xEDB88320.
std::array<quint32, 256> MakeCrcTable() {
  std::array<quint32, 256> table{};
  for (quint32 n = 0; n < 256; ++n) {
    quint32 c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
}  // namespace

// The running value goes in and comes out unchanged in form, so a text fed in pieces gives the
// same result as in one call.
quint32 Crc32Update(quint32 crc, const void* bytes, qsizetype length) {
  static const std::array<quint32, 256> table = MakeCrcTable();
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (qsizetype i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// ---------------------------------------------------------------------------

TCustomHashTable::TCustomHashTable(int size, GetKeyHandler onGetKey)
    : size_(size), onGetKey_(std::move(onGetKey)) {
  // BucketOf divides by this size, so zero must never get through.
  if (size <= 0) throw Exception(QStringLiteral("Bad hash table size !"));
}

// The remainder is taken unsigned, which keeps the result in 0..size_-1. An empty key is valid: it
// leaves the start value, which for size 16 is bucket 15.
int TCustomHashTable::BucketOf(const QByteArray& key) const {
  const quint32 h = Crc32Update(0x0FFFFFFFu, key.constData(), key.size());
  return static_cast<int>(h % static_cast<quint32>(size_));
}

// Only Add passes create; lookups get null for a bucket not yet made, so a search never grows the
// table.
std::vector<TCustomHashTable::Item>* TCustomHashTable::Bucket(const QByteArray& key, bool create) {
  const auto b = static_cast<quint32>(BucketOf(key));
  if (create) return &buckets_[b];
  auto it = buckets_.find(b);
  return it == buckets_.end() ? nullptr : &it->second;
}

int TCustomHashTable::Search(const std::vector<Item>& bucket, const QByteArray& key) {
  QByteArray itemKey;
  for (size_t i = 0; i < bucket.size(); ++i) {
    // A handler may leave the key untouched; without the clear, the previous item's key would be
    // compared again.
    itemKey.clear();
    GetKey(bucket[i], itemKey);
    if (itemKey == key) return static_cast<int>(i);
  }
  return -1;
}

TCustomHashTable::Item TCustomHashTable::Find(const QByteArray& key) {
  found_ = false;
  const std::vector<Item>* bucket = Bucket(key, false);
  if (!bucket) return nullptr;
  const int at = Search(*bucket, key);
  if (at < 0) return nullptr;
  found_ = true;
  return (*bucket)[static_cast<size_t>(at)];
}

void TCustomHashTable::GetKey(Item item, QByteArray& key) {
  if (onGetKey_) onGetKey_(item, key);
}

// Duplicate keys are accepted and appended, and Find then returns the one added earliest.
void TCustomHashTable::Add(Item item) {
  QByteArray key;
  GetKey(item, key);
  Bucket(key, true)->push_back(item);
}

// The bucket is found from the item's present key, so that key must not have changed since Add.
// Only the first entry holding this pointer goes.
void TCustomHashTable::Remove(Item item) {
  QByteArray key;
  GetKey(item, key);
  std::vector<Item>* bucket = Bucket(key, false);
  if (!bucket) return;
  auto it = std::find(bucket->begin(), bucket->end(), item);
  if (it != bucket->end()) bucket->erase(it);
}

void TCustomHashTable::Clear() { buckets_.clear(); }

// ---------------------------------------------------------------------------

namespace {
// Position 0 becomes a null pointer, which is why callers must consult found_ before using the
// result.
void* PositionItem(int position) { return reinterpret_cast<void*>(static_cast<intptr_t>(position)); }
int ItemPosition(void* item) { return static_cast<int>(reinterpret_cast<intptr_t>(item)); }
}  // namespace

THashedList::THashedList(int size, GetKeyHandler onGetKey)
    : THashTable(size, nullptr), itemKey_(std::move(onGetKey)) {}

void THashedList::GetKey(Item position, QByteArray& key) {
  const int p = ItemPosition(position);
  if (itemKey_ && p >= 0 && p < Count()) itemKey_(items_[static_cast<size_t>(p)], key);
}

// The item goes into the list first, because the table's Add calls GetKey, which reads it back by
// position.
void THashedList::Add(Item item) {
  items_.push_back(item);
  THashTable::Add(PositionItem(Count() - 1));
}

TCustomHashTable::Item THashedList::Find(const QByteArray& key) {
  const int p = IndexOf(key);
  return p < 0 ? nullptr : items_[static_cast<size_t>(p)];
}

int THashedList::IndexOf(const QByteArray& key) {
  // The qualified call is needed: the overridden Find calls IndexOf and would recurse without end.
  Item position = THashTable::Find(key);
  return found_ ? ItemPosition(position) : -1;
}

void THashedList::Delete(const QByteArray& key) {
  const int p = IndexOf(key);
  if (p < 0) return;
  // The table entry goes before the list item, since Remove works out the key through items_.
  THashTable::Remove(PositionItem(p));
  items_.erase(items_.begin() + p);
  // Keep every stored position equal to its item's place in the list.
  for (auto& [number, bucket] : buckets_) {
    // After deleting position 1 of four, 2 and 3 become 1 and 2. Entries stay in their buckets,
    // which depend on keys alone.
    for (Item& entry : bucket)
      if (ItemPosition(entry) > p) entry = PositionItem(ItemPosition(entry) - 1);
  }
}

TCustomHashTable::Item THashedList::GetItem(int position) const {
  if (position < 0 || position >= Count()) RaiseListIndexError(position);
  return items_[static_cast<size_t>(position)];
}

// ---------------------------------------------------------------------------

THashedStringList::THashedStringList(int size)
    : index_(size, [this](void* item, QByteArray& key) {
        const int p = ItemPosition(item);
        if (p >= 0 && p < strings_.Count()) key = strings_.Get(p);
      }) {}

int THashedStringList::Add(const QByteArray& text) {
  strings_.Add(text);
  const int p = strings_.Count() - 1;
  index_.Add(PositionItem(p));
  return p;
}

int THashedStringList::IndexOf(const QByteArray& text) {
  void* item = index_.Find(text);
  return index_.Found() ? ItemPosition(item) : -1;
}

void THashedStringList::Clear() {
  index_.Clear();
  strings_.Clear();
}

// ---------------------------------------------------------------------------

void TEasyStream::SetPosition(qint64 pos) { pos_ = std::clamp<qint64>(pos, 0, data_.size()); }

void TEasyStream::SetSize(qint64 size) {
  data_.resize(std::max<qint64>(size, 0));
  pos_ = std::min<qint64>(pos_, data_.size());
}

// A negative n moves back: -4 from position 10 gives 6, and from position 2 gives 0.
qint64 TEasyStream::Skip(qint64 n) {
  SetPosition(pos_ + n);
  return pos_;
}

void TEasyStream::Clear() {
  data_.clear();
  pos_ = 0;
}

qint64 TEasyStream::Read(void* buffer, qint64 n) {
  const qint64 count = std::clamp<qint64>(n, 0, Remaining());
  if (count > 0) std::memcpy(buffer, data_.constData() + pos_, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

// A short read still copies what is left and moves to the end, unlike ReadBytes, which keeps the
// position.
bool TEasyStream::ReadExact(void* buffer, qint64 n) {
  if (n < 0 || Remaining() < n) {
    Read(buffer, n);
    return false;
  }
  return Read(buffer, n) == n;
}

namespace {
// Starts from the highest byte: 34 12 becomes 0x12, then 0x1234. On failure value keeps its old
// content.
template <typename T>
bool ReadLittle(TEasyStream& s, T& value) {
  unsigned char b[sizeof(T)] = {};
  if (!s.ReadExact(b, sizeof(T))) return false;
  std::make_unsigned_t<T> v = 0;
  for (size_t i = sizeof(T); i-- > 0;) v = static_cast<std::make_unsigned_t<T>>((v << 8) | b[i]);
  value = static_cast<T>(v);
  return true;
}
}  // namespace

bool TEasyStream::ReadByte(quint8& value) { return ReadLittle(*this, value); }
bool TEasyStream::ReadWord(quint16& value) { return ReadLittle(*this, value); }
bool TEasyStream::ReadLongWord(quint32& value) { return ReadLittle(*this, value); }
bool TEasyStream::ReadLongInt(qint32& value) { return ReadLittle(*this, value); }

bool TEasyStream::ReadBytes(QByteArray& text, qint64 n) {
  if (n < 0 || Remaining() < n) return false;
  text = data_.mid(pos_, n);
  pos_ += n;
  return true;
}

void TEasyStream::WriteBuffer(const void* buffer, qint64 n) {
  if (n <= 0) return;
  // Writing overwrites in place and grows only past the end: 4 bytes at position 8 of 10 make the
  // size 12.
  if (pos_ + n > data_.size()) data_.resize(pos_ + n);
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(n));
  pos_ += n;
}

void TEasyStream::WriteByte(quint8 value) { WriteBuffer(&value, 1); }

void TEasyStream::WriteWord(quint16 value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  WriteBuffer(b, 2);
}

void TEasyStream::WriteLongWord(quint32 value) {
  const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  WriteBuffer(b, 4);
}

}  // namespace xls
