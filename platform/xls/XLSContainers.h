#pragma once
// Small containers of the spreadsheet component set: a list of 8-bit texts
// with a stack on top, an item stack, hash tables keyed by byte texts and an
// in-memory byte stream with little-endian typed reads.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"

namespace xls {

// An index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void RaiseListIndexError(qint64 index);  // "List index (i) out of bounds"

// Ordered list of owned 8-bit texts.
class TAnsiStringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const QByteArray& Get(int i) const;
  int Add(const QByteArray& text);  // returns the new count
  void Delete(int i);               // an index out of range is ignored
  int IndexOf(const QByteArray& text) const;
  void Clear() { items_.clear(); }
  void Sort();

 protected:
  std::vector<QByteArray> items_;
};

// The same list used as a stack, top at the end.
class TStringStack : public TAnsiStringList {
 public:
  void Push(const QByteArray& text) { Add(text); }
  QByteArray Pop();
};

// Ordered list of item references (not owned).
class TOrderedList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  void* Peek() const;
  void* Pop();

 protected:
  std::vector<void*> items_;
};

class TStack : public TOrderedList {
 public:
  void Push(void* item) { items_.push_back(item); }
};

// CRC-32 step (reflected polynomial 0xEDB88320) without the final inversion.
quint32 Crc32Update(quint32 crc, const void* bytes, qsizetype length);

// Hash table of item references indexed by a key text. The items are not
// owned; the key of an item comes from OnGetKey.
class TCustomHashTable {
 public:
  using Item = void*;
  using GetKeyHandler = std::function<void(Item, QByteArray&)>;

  TCustomHashTable(int size, GetKeyHandler onGetKey);  // size 0: "Bad hash table size !"
  virtual ~TCustomHashTable() = default;

  int Size() const { return size_; }
  bool Found() const { return found_; }

  virtual Item Find(const QByteArray& key);
  virtual void GetKey(Item item, QByteArray& key);
  virtual void Add(Item item);
  virtual void Remove(Item item);
  void Clear();

 protected:
  int BucketOf(const QByteArray& key) const;
  std::vector<Item>* Bucket(const QByteArray& key, bool create);
  // Position inside a bucket of the first item with that key, or -1.
  int Search(const std::vector<Item>& bucket, const QByteArray& key);

  int size_;
  // Buckets are made on first use, so a large bucket count costs nothing
  // until items arrive.
  std::unordered_map<quint32, std::vector<Item>> buckets_;
  bool found_ = false;
  GetKeyHandler onGetKey_;
};

class THashTable : public TCustomHashTable {
 public:
  using TCustomHashTable::TCustomHashTable;
};

// A hash table over an ordered list: the buckets hold positions in Items.
class THashedList : public THashTable {
 public:
  THashedList(int size, GetKeyHandler onGetKey);

  Item Find(const QByteArray& key) override;
  void GetKey(Item position, QByteArray& key) override;
  void Add(Item item) override;
  int IndexOf(const QByteArray& key);
  void Delete(const QByteArray& key);
  int Count() const { return static_cast<int>(items_.size()); }
  Item GetItem(int position) const;

 private:
  GetKeyHandler itemKey_;
  std::vector<Item> items_;
};

// Texts with a hash index over their positions.
class THashedStringList {
 public:
  explicit THashedStringList(int size);
  int Add(const QByteArray& text);  // position of the new text
  int IndexOf(const QByteArray& text);
  int Count() const { return strings_.Count(); }
  const QByteArray& Get(int position) const { return strings_.Get(position); }
  void Clear();

 private:
  TAnsiStringList strings_;
  THashTable index_;
};

// Growable in-memory byte stream; every value is little-endian. A read that
// cannot be completed reports false.
class TEasyStream {
 public:
  TEasyStream() = default;
  explicit TEasyStream(QByteArray data) : data_(std::move(data)) {}

  qint64 Size() const { return data_.size(); }
  qint64 Position() const { return pos_; }
  void SetPosition(qint64 pos);  // clamped to 0..Size
  void SetSize(qint64 size);     // the position stays within the new size
  qint64 Remaining() const { return data_.size() - pos_; }
  qint64 Skip(qint64 n);  // new position, clamped to 0..Size
  const QByteArray& Data() const { return data_; }
  QByteArray& Data() { return data_; }
  void Clear();

  bool ReadByte(quint8& value);
  bool ReadWord(quint16& value);
  bool ReadLongWord(quint32& value);
  bool ReadLongInt(qint32& value);
  bool ReadExact(void* buffer, qint64 n);
  // The next n bytes; false, text unchanged and the position kept when fewer remain.
  bool ReadBytes(QByteArray& text, qint64 n);
  qint64 Read(void* buffer, qint64 n);  // bytes read, at most n

  void WriteByte(quint8 value);
  void WriteWord(quint16 value);
  void WriteLongWord(quint32 value);
  void WriteBuffer(const void* buffer, qint64 n);

 private:
  QByteArray data_;
  qint64 pos_ = 0;
};

}  // namespace xls
