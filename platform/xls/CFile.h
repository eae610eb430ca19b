#pragma once
// Compound files (the structured-storage container of Excel 97-2003
// workbooks): a small file system of named storages and streams inside one
// file. Opening reads the whole document into memory and loads its element
// tree; a damaged document fails to open, it never makes a read run away.
// New documents hold streams in the root storage and are written out by
// Commit (or when the TCFile is destroyed).
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include "platform/Exception.h"

class QIODevice;

namespace xls {

class ECFileError : public Exception {
 public:
  explicit ECFileError(quint8 code) : Exception(MessageOf(code)), code_(code) {}
  quint8 Code() const { return code_; }
  static QString MessageOf(quint8 code);

 private:
  quint8 code_;
};

struct TCFileImage;

class TCFileItem {
 public:
  explicit TCFileItem(QString name) : name_(std::move(name)) {}
  virtual ~TCFileItem() = default;
  const QString& Name() const { return name_; }

 private:
  QString name_;
};

class TCFileStream : public TCFileItem {
 public:
  // A stream of an opened document: units are the file offsets of its
  // sectors, each unitSize bytes long.
  TCFileStream(QString name, std::shared_ptr<const TCFileImage> image, std::vector<qint64> units, int unitSize,
               qint64 size);
  // A new, writable stream.
  explicit TCFileStream(QString name);

  qint32 Read(void* buffer, qint32 count);
  qint32 Write(const void* buffer, qint32 count);
  qint32 Seek(qint32 offset, int origin);  // 0 beginning, 1 current, 2 end
  qint32 Size();
  qint32 Position() { return Seek(0, 1); }
  void SetPosition(qint32 position);  // ECFileError 6 when it cannot be reached

  bool WriteByte(quint8 value);
  bool WriteWord(quint16 value);
  bool WriteLongWord(quint32 value);
  bool WriteBuffer(const void* buffer, qint32 count);
  bool ReadWord(void* buffer);
  bool ReadBuffer(void* buffer, qint32 count);  // true when at least one byte was read

  // The written bytes of a new stream (empty for a stream of an opened document).
  const QByteArray& WrittenData() const { return data_; }

 private:
  std::shared_ptr<const TCFileImage> image_;
  std::vector<qint64> units_;
  int unitSize_ = 0;
  qint64 size_ = 0;
  qint64 position_ = 0;
  bool writable_ = false;
  QByteArray data_;
};

class TCFileStorage : public TCFileItem {
 public:
  explicit TCFileStorage(QString name) : TCFileItem(std::move(name)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  TCFileItem* Item(int i) const { return items_.at(static_cast<size_t>(i)).get(); }
  // First own element whose name matches ignoring case (not searched below).
  TCFileItem* FindItem(const QString& name) const;
  TCFileStream* FindStream(const QString& name) const { return dynamic_cast<TCFileStream*>(FindItem(name)); }
  TCFileStream* CreateStream(const QString& name);  // ECFileError 1 on a read-only document
  void AddItem(std::unique_ptr<TCFileItem> item) { items_.push_back(std::move(item)); }

 private:
  friend class TCFile;
  bool writable_ = false;
  std::vector<std::unique_ptr<TCFileItem>> items_;
};

class TCFile {
 public:
  enum Mode : quint8 { CreateOnDisk = 0, OpenForReading = 1, CreateInMemory = 2 };

  TCFile(const QString& fileName, quint8 mode);
  // Copies the whole source into memory and opens it (ECFileError 0 on failure).
  static std::unique_ptr<TCFile> CreateFromStream(QIODevice& source);
  static std::unique_ptr<TCFile> CreateFromBytes(const QByteArray& bytes);
  ~TCFile();
  TCFile(const TCFile&) = delete;
  TCFile& operator=(const TCFile&) = delete;

  const QString& FileName() const { return fileName_; }
  TCFileStorage* Root() const { return root_.get(); }

  // A new document as compound-file bytes.
  QByteArray Bytes() const;
  // Writes a new document created on disk; ECFileError 7 when it cannot be written.
  void Commit();

 private:
  TCFile() = default;
  void Load(const QByteArray& bytes, quint8 failureCode);

  QString fileName_;
  quint8 mode_ = 255;
  std::unique_ptr<TCFileStorage> root_;
  bool committed_ = false;
};

}  // namespace xls
