#pragma once
// Lenient little-endian reading of a record body: a field past the end of
// the body reads as 0 and a text that would run past it as empty, so that a
// short or damaged record never makes a handler read outside its bytes.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>

#include "platform/xls/XLSText.h"

namespace xls {

class TBodyReader {
 public:
  explicit TBodyReader(const QByteArray& body, qint64 position = 0) : body_(body) { Seek(position); }

  qint64 Size() const { return body_.size(); }
  qint64 Position() const { return pos_; }
  qint64 Remaining() const { return body_.size() - pos_; }
  bool Has(qint64 n) const { return n >= 0 && Remaining() >= n; }
  void Seek(qint64 position) { pos_ = std::clamp<qint64>(position, 0, body_.size()); }
  void Skip(qint64 n) { Seek(n > Remaining() ? body_.size() : pos_ + std::max<qint64>(n, 0)); }

  quint8 Byte() { return static_cast<quint8>(Take(1)); }
  quint16 Word() { return static_cast<quint16>(Take(2)); }
  quint32 Long() { return static_cast<quint32>(Take(4)); }
  double Double() {
    const quint64 bits = Take(8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // The next n bytes; empty (and the position at the end) when fewer remain.
  QByteArray Bytes(qint64 n) {
    if (!Has(n)) {
      pos_ = body_.size();
      return QByteArray();
    }
    const QByteArray out = body_.mid(pos_, n);
    pos_ += n;
    return out;
  }
  QByteArray Rest() { return Bytes(Remaining()); }
  // The bytes from the position on (Remaining() of them), without a copy.
  const char* Peek() const { return body_.constData() + pos_; }

  // count characters, 8-bit or UTF-16LE, as their raw bytes.
  QByteArray CharBytes(qint64 count, bool wide) { return Bytes(wide ? 2 * count : count); }
  // count characters as text; 8-bit characters are read in codePage.
  QString Chars(qint64 count, bool wide, quint32 codePage) {
    const QByteArray raw = CharBytes(count, wide);
    return wide ? BytesToWide(raw) : AnsiToWide(raw, codePage);
  }

 private:
  // A field of n bytes, 0 when it does not fit.
  quint64 Take(int n) {
    if (!Has(n)) {
      pos_ = body_.size();
      return 0;
    }
    quint64 v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(body_[pos_ + i]);
    pos_ += n;
    return v;
  }

  QByteArray body_;
  qint64 pos_ = 0;
};

}  // namespace xls
