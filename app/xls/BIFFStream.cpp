/*
 * Cuts a source stream into BIFF records: a two-byte type, a two-byte size and a body. ReadRecord
 * asks Take for each part, and Take calls ReadBlock whenever a block runs out, so a record may
 * span blocks. After SetDecryptionKey, each block is held both raw and decrypted at the same
 * positions.
 */
#include "app/xls/BIFFStream.h"

#include <cstring>

#include "app/xls/CFile.h"

namespace xls {

TBIFFStream::TBIFFStream(TCFileStream* source) : source_(source) {}

void TBIFFStream::Rewind() {
  source_->SetPosition(0);
  blockNumber_ = -1;
  positionInBlock_ = kBlockSize;
  lastBlockRead_ = false;
}

bool TBIFFStream::ReadBlock() {
  std::memset(raw_, 0, sizeof raw_);
  const qint32 got = source_->Read(raw_, kBlockSize);
  lastBlockRead_ = got > 0;
  if (!lastBlockRead_) return false;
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
    const int take = std::min(n - done, kBlockSize - positionInBlock_);
    if (take > 0) {
      std::memcpy(out + done, (decrypted ? decrypted_ : raw_) + positionInBlock_, static_cast<size_t>(take));
      positionInBlock_ += take;
      done += take;
    }
    if (done == n) return true;
    if (!ReadBlock()) return false;
  }
}

bool TBIFFStream::ReadRecord() {
  if (blockNumber_ < 0 || positionInBlock_ >= kBlockSize) {
    if (!ReadBlock()) return false;
  }
  // Record headers stay unencrypted in a protected workbook, so they come from raw_ while the body
  // follows decrypting_. Type 0, as in zero padding, ends the reading.
  unsigned char header[2];
  if (!Take(header, 2, false)) return false;
  record_.Type = static_cast<quint16>(header[0] | (header[1] << 8));
  if (record_.Type == 0) return false;
  if (!Take(header, 2, false)) return false;
  record_.Size = static_cast<quint16>(header[0] | (header[1] << 8));
  record_.Body.Clear();
  record_.Body.SetSize(record_.Size);
  if (record_.Size == 0) return true;
  const bool ok = Take(reinterpret_cast<unsigned char*>(record_.Body.Data().data()), record_.Size, decrypting_);
  record_.Body.SetPosition(0);
  return ok;
}

void TBIFFStream::SetDecryptionKey(const QByteArray& keyDigest) {
  keyDigest_ = keyDigest;
  decrypting_ = true;
  // The block in hand was loaded before the key was known; without this step the records left in
  // it would come out still encrypted.
  if (blockNumber_ >= 0) DecryptCurrent();
}

qint32 TBIFFStream::StreamSize() { return source_->Size(); }

qint32 TBIFFStream::StreamPosition() { return source_->Position(); }

}  // namespace xls
