/*
 * Checks a password to open a workbook and decrypts its blocks with RC4. The password and salt are
 * hashed into a digest, which KeyForFilePass returns once the stored verifier confirms it.
 * DecryptBlock then derives a separate key from that digest for each block number, so blocks can
 * be handled in any order.
 */
#include "platform/xls/XLSCrypt.h"

#include <QCryptographicHash>

#include <utility>

#include "platform/Exception.h"

namespace xls {

// A key shorter than 256 bytes is repeated by k % length, so length must be above zero. j wraps at
// 256 by its type.
void TRC4::Init(const unsigned char* key, int length) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<unsigned char>(k);
  unsigned char j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<unsigned char>(j + s_[k] + key[k % length]);
    std::swap(s_[k], s_[j]);
  }
  i_ = j_ = 0;
}

// The indices and permutation carry over between calls, so consecutive calls continue one key
// stream.
void TRC4::Apply(unsigned char* data, int length) {
  for (int k = 0; k < length; ++k) {
    i_ = static_cast<unsigned char>(i_ + 1);
    j_ = static_cast<unsigned char>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    data[k] ^= s_[static_cast<unsigned char>(s_[i_] + s_[j_])];
  }
}

namespace {
QByteArray Md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }
}  // namespace

QByteArray BlockKey(const QByteArray& keyDigest, qint32 block) {
  QByteArray input = keyDigest.left(5);
  input.resize(5, '\0');
  const auto n = static_cast<quint32>(block);
  // Lowest byte first: block 1 appends 01 00 00 00.
  for (int k = 0; k < 4; ++k) input += static_cast<char>((n >> (8 * k)) & 0xFF);
  return Md5(input);
}

bool VerifyPassword(const QString& password, const QByteArray& salt, const QByteArray& encryptedVerifier,
                    const QByteArray& encryptedVerifierHash, QByteArray& keyDigest) {
  if (password.size() > 15) throw Exception(QStringLiteral("File protection password must have 0-15 characters."));
  // The password as UTF-16LE; MD5's own padding makes the single 64-byte
  // block the format describes.
  QByteArray utf16;
  for (QChar c : password) {
    utf16 += static_cast<char>(c.unicode() & 0xFF);
    utf16 += static_cast<char>(c.unicode() >> 8);
  }
  const QByteArray h0 = Md5(utf16);
  QByteArray repeated;
  QByteArray saltBytes = salt.left(16);
  saltBytes.resize(16, '\0');
  // Sixteen rounds of 5 digest bytes and 16 salt bytes make 336 bytes to hash.
  for (int k = 0; k < 16; ++k) repeated += h0.left(5) + saltBytes;
  const QByteArray digest = Md5(repeated);

  const QByteArray key = BlockKey(digest, 0);
  TRC4 rc4;
  rc4.Init(reinterpret_cast<const unsigned char*>(key.constData()), key.size());
  QByteArray verifier = encryptedVerifier.left(16), hash = encryptedVerifierHash.left(16);
  verifier.resize(16, '\0');
  hash.resize(16, '\0');
  // The verifier must come first: the hash is decrypted with key stream bytes 16 to 31, without a
  // new Init.
  rc4.Apply(reinterpret_cast<unsigned char*>(verifier.data()), 16);
  rc4.Apply(reinterpret_cast<unsigned char*>(hash.data()), 16);
  if (Md5(verifier) != hash) return false;
  // Set on a match only, so a failed check leaves the caller's digest alone.
  keyDigest = digest;
  return true;
}

QByteArray KeyForFilePass(const QString& password, const QString& defaultPassword, const QByteArray& salt,
                          const QByteArray& encryptedVerifier, const QByteArray& encryptedVerifierHash) {
  QByteArray digest;
  if (VerifyPassword(password, salt, encryptedVerifier, encryptedVerifierHash, digest)) return digest;
  // The length test keeps an over-long default from raising the length message in place of the
  // invalid-password one.
  if (!defaultPassword.isEmpty() && defaultPassword.size() <= 15 &&
      VerifyPassword(defaultPassword, salt, encryptedVerifier, encryptedVerifierHash, digest))
    return digest;
  throw Exception(QStringLiteral("Error: file is protected, and password is invalid!"));
}

void DecryptBlock(unsigned char* block, int length, qint32 blockNumber, const QByteArray& keyDigest, TRC4& state) {
  const QByteArray key = BlockKey(keyDigest, blockNumber);
  state.Init(reinterpret_cast<const unsigned char*>(key.constData()), key.size());
  // The 16-byte steps continue one key stream, so the result equals a single call; a 1000-byte
  // block ends with a step of 8.
  for (int at = 0; at < length; at += 16) state.Apply(block + at, std::min(16, length - at));
}

}  // namespace xls
