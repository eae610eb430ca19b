#pragma once
// The record stream of a workbook: the "Workbook" stream of a compound file
// read in 1,024-byte blocks and handed out one BIFF record at a time (type,
// size, body). Once a password has been verified every block is decrypted as
// it is read; record headers are always taken as stored. CONTINUE records
// are handed out like any other: joining them is the reader's business.
#include <QByteArray>

#include "platform/xls/XLSContainers.h"
#include "platform/xls/XLSCrypt.h"

namespace xls {

class TCFileStream;

struct TBIFFRecord {
  quint16 Type = 0;
  quint16 Size = 0;
  TEasyStream Body;  // exactly Size bytes, positioned at 0 after each read
};

class TBIFFStream {
 public:
  explicit TBIFFStream(TCFileStream* source);  // not owned

  void Rewind();  // back to the first byte; ECFileError 6 when the seek fails
  // The next record; false at the end of the records: the end of the
  // stream, or a zero type followed by nothing but zero bytes. A record
  // that runs past the end of the stream, or anything else after a zero
  // type, raises ECFileError 4 (a damaged stream).
  bool ReadRecord();
  TBIFFRecord& Record() { return record_; }
  // Switches decryption on with the 16-byte key digest of the verified
  // password; the rest of the loaded block is decrypted at once.
  void SetDecryptionKey(const QByteArray& keyDigest);
  bool Decrypting() const { return decrypting_; }
  qint32 StreamSize();
  qint32 StreamPosition();

 private:
  bool ReadBlock();
  void DecryptCurrent();
  bool Take(unsigned char* out, int n, bool decrypted);
  // Up to n raw bytes; how many the stream still held.
  int TakeSome(unsigned char* out, int n);
  bool RestIsZero(const unsigned char* header, int got);

  TCFileStream* source_;
  TBIFFRecord record_;
  bool decrypting_ = false;
  QByteArray keyDigest_;
  TRC4 rc4_;
  unsigned char raw_[kBlockSize] = {};
  unsigned char decrypted_[kBlockSize] = {};
  qint32 blockNumber_ = -1;
  int positionInBlock_ = kBlockSize;
  int lastBlockSize_ = kBlockSize;  // bytes the loaded block holds
  bool lastBlockRead_ = false;
};

}  // namespace xls
