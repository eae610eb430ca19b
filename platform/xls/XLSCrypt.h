#pragma once
// RC4 encryption of workbooks protected with a password to open (the 40-bit
// RC4 scheme with MD5 key derivation of binary Office documents): the
// password check against the FILEPASS data and the per-block decryption of
// the workbook stream.
#include <QByteArray>
#include <QString>

namespace xls {

constexpr int kBlockSize = 1024;

// The RC4 stream cipher: a 256-byte permutation and two indices.
class TRC4 {
 public:
  void Init(const unsigned char* key, int length);
  void Apply(unsigned char* data, int length);  // XOR with the key stream, in place

 private:
  unsigned char s_[256] = {};
  unsigned char i_ = 0, j_ = 0;
};

// The 16-byte RC4 key of block n: MD5 of the first 5 bytes of the key digest
// and n as a 32-bit little-endian number.
QByteArray BlockKey(const QByteArray& keyDigest, qint32 block);

// Checks a password against the FILEPASS salt, encrypted verifier and
// encrypted verifier hash (16 bytes each). True when it matches, and then
// keyDigest holds the 16-byte digest the blocks are decrypted with. A
// password of more than 15 characters raises Exception
// "File protection password must have 0-15 characters.".
bool VerifyPassword(const QString& password, const QByteArray& salt, const QByteArray& encryptedVerifier,
                    const QByteArray& encryptedVerifierHash, QByteArray& keyDigest);

// The key digest for a FILEPASS record: the caller's password is checked
// first (even when empty), then the file format's default password. When
// neither matches, raises Exception "Error: file is protected, and password
// is invalid!"; a caller's password of more than 15 characters raises the
// length message before the default password is tried.
QByteArray KeyForFilePass(const QString& password, const QString& defaultPassword, const QByteArray& salt,
                          const QByteArray& encryptedVerifier, const QByteArray& encryptedVerifierHash);

// Decrypts (or encrypts: RC4 is symmetric) one block of up to 1,024 bytes
// in place; the key stream starts afresh at the block's first byte.
void DecryptBlock(unsigned char* block, int length, qint32 blockNumber, const QByteArray& keyDigest, TRC4& state);

}  // namespace xls
