#pragma once
// The "EAD" signature line that ends every text file the point of sale
// writes for the tax authority: "EAD" followed by the RSA signature
// (PKCS#1 v1.5 over the MD5 of the file's bytes, 256 hexadecimal digits for
// the 1024-bit key) made with the developer's key pair of the application
// record. The public key is stored in PEM; the private key is stored
// enciphered (Base64 of an 8-byte IV and Blowfish-CBC of the PEM text under
// the 16-byte MD5 of a passphrase, as tools/paf-chaves makes it) and is
// deciphered in memory only, for one use.
#include <QByteArray>
#include <QObject>
#include <QString>

class TdmAssinaturaDigital : public QObject {
 public:
  explicit TdmAssinaturaDigital(QObject* dono = nullptr);
  // The shared instance, created on first need.
  static TdmAssinaturaDigital& Instancia();
  // The signature of the file's bytes; a failure raises "Error ao gera
  // assinatura digital para o arquivo: " + line break + the file name.
  QString GeraEAD(const QString& arquivo, const QString& chavePublica, const QByteArray& chavePrivada);
};

namespace ead {

// True when the file exists and its last line does not begin with "EAD".
bool PrecisaAssinatura(const QString& arquivo);
// The private key's PEM text; a wrong passphrase or a damaged key raises
// "Chave privada do aplicativo inválida.".
QByteArray DecifraChavePrivada(const QString& senha, const QString& chaveCifrada);
// Rewrites the file with CR LF after every line, signs it and appends the
// signature line, whatever its last line (the callers ask PrecisaAssinatura);
// a missing file is left missing.
void AssinaArquivo(const QString& arquivo, const QString& senha, const QString& chavePublica,
                   const QString& chavePrivadaCifrada);
// Overwrites a secret in memory before it is let go.
void Apaga(QByteArray& segredo);

// A new signing key pair in the stored form: the public key in PEM and the
// private key enciphered under the passphrase (the form DecifraChavePrivada
// opens). The private key in the clear never leaves this routine.
struct ParDeChaves {
  QString publica;
  QString privadaCifrada;
};
ParDeChaves GeraParDeChaves(const QString& senha);

}  // namespace ead
