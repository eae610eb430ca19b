#include "platform/xls/BIFFStream.h"

#include <cstring>

#include "platform/xls/CFile.h"

namespace xls {

TBIFFStream::TBIFFStream(TCFileStream* source) : source_(source) {}

void TBIFFStream::Rewind() {
  source_->SetPosition(0);
  blockNumber_ = -1;
  positionInBlock_ = kBlockSize;
  lastBlockSize_ = kBlockSize;
  lastBlockRead_ = false;
}

bool TBIFFStream::ReadBlock() {
  std::memset(raw_, 0, sizeof raw_);
  const qint32 got = source_->Read(raw_, kBlockSize);
  lastBlockRead_ = got > 0;
  if (!lastBlockRead_) return false;
  lastBlockSize_ = got;
  ++blockNumber_;
  positionInBlock_ = 0;
  if (decrypting_) DecryptCurrent();
  return true;
}

void TBIFFStream::DecryptCurrent() {
  std::memcpy(decrypted_, raw_, sizeof raw_);
  DecryptBlock(decrypted_, kBlockSize, blockNumber_, keyDigest_, rc4_);
}

bool TBIFFStream::Take(unsigned char* out, int n, bool decrypted) {
  int done = 0;
  for (;;) {
    const int take = std::min(n - done, lastBlockSize_ - positionInBlock_);
    if (take > 0) {
      std::memcpy(out + done, (decrypted ? decrypted_ : raw_) + positionInBlock_, static_cast<size_t>(take));
      positionInBlock_ += take;
      done += take;
    }
    if (done == n) return true;
    if (positionInBlock_ < kBlockSize || !ReadBlock()) return false;
  }
}

bool TBIFFStream::ReadRecord() {
  if (blockNumber_ < 0 || positionInBlock_ >= kBlockSize) {
    if (!ReadBlock()) return false;
  }
  unsigned char header[4] = {};
  const int got = TakeSome(header, 4);
  record_.Type = static_cast<quint16>(header[0] | (header[1] << 8));
  if (got == 0) return false;
  if (record_.Type == 0) {
    // Zero bytes after the last record pad the stream; anything else after
    // a zero type is a record that cannot be told.
    if (!RestIsZero(header, got)) throw ECFileError(4);
    return false;
  }
  // A record whose header or body runs past the end of the stream is
  // damage, not the end of the records.
  if (got < 4) throw ECFileError(4);
  record_.Size = static_cast<quint16>(header[2] | (header[3] << 8));
  // The body's buffer is kept from record to record.
  record_.Body.SetSize(record_.Size);
  record_.Body.SetPosition(0);
  if (record_.Size == 0) return true;
  if (!Take(reinterpret_cast<unsigned char*>(record_.Body.Data().data()), record_.Size, decrypting_))
    throw ECFileError(4);
  return true;
}

int TBIFFStream::TakeSome(unsigned char* out, int n) {
  int done = 0;
  while (done < n) {
    if (positionInBlock_ >= kBlockSize && !ReadBlock()) break;
    if (positionInBlock_ >= lastBlockSize_) break;
    out[done++] = raw_[positionInBlock_++];
  }
  return done;
}

bool TBIFFStream::RestIsZero(const unsigned char* header, int got) {
  for (int i = 0; i < got; ++i)
    if (header[i] != 0) return false;
  for (;;) {
    for (; positionInBlock_ < lastBlockSize_; ++positionInBlock_)
      if (raw_[positionInBlock_] != 0) return false;
    if (!ReadBlock()) return true;
  }
}

void TBIFFStream::SetDecryptionKey(const QByteArray& keyDigest) {
  keyDigest_ = keyDigest;
  decrypting_ = true;
  if (blockNumber_ >= 0) DecryptCurrent();
}

qint32 TBIFFStream::StreamSize() { return source_->Size(); }

qint32 TBIFFStream::StreamPosition() { return source_->Position(); }

}  // namespace xls
