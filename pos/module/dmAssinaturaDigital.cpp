#include "pos/module/dmAssinaturaDigital.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <memory>

#include "platform/Exception.h"
#include "platform/os/Codec.h"

namespace dmAssinaturaDigital {

// A library context of its own with the legacy provider (Blowfish) beside
// the default one, so that the rest of the program keeps the defaults.
OSSL_LIB_CTX* ContextoLegado() {
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c) {
      OSSL_PROVIDER_load(c, "default");
      OSSL_PROVIDER_load(c, "legacy");
    }
    return c;
  }();
  return ctx;
}

struct LiberaBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct LiberaChave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct LiberaMd {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct LiberaCifra {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct LiberaTipoCifra {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

const QString kChaveInvalida = QStringLiteral("Chave privada do aplicativo inválida.");

// The 16-byte Blowfish key of a passphrase: the MD5 of its Windows-1252 bytes.
QByteArray ChaveDaSenha(const QString& senha) {
  QByteArray chave(16, '\0');
  const QByteArray senhaBytes = os::ToCp1252(senha);
  unsigned int tamChave = 0;
  EVP_Digest(senhaBytes.constData(), static_cast<size_t>(senhaBytes.size()),
             reinterpret_cast<unsigned char*>(chave.data()), &tamChave, EVP_md5(), nullptr);
  return chave;
}

}  // namespace dmAssinaturaDigital

using namespace dmAssinaturaDigital;

TdmAssinaturaDigital::TdmAssinaturaDigital(QObject* dono) : QObject(dono) {
  setObjectName(QStringLiteral("dmAssinaturaDigital"));
}

TdmAssinaturaDigital& TdmAssinaturaDigital::Instancia() {
  static QPointer<TdmAssinaturaDigital> i;
  if (!i) i = new TdmAssinaturaDigital(QCoreApplication::instance());
  return *i;
}

QString TdmAssinaturaDigital::GeraEAD(const QString& arquivo, const QString& chavePublica,
                                      const QByteArray& chavePrivada) {
  const QString falha = QStringLiteral("Error ao gera assinatura digital para o arquivo: ") + QStringLiteral("\r\n") + arquivo;
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(falha);
  const QByteArray conteudo = f.readAll();
  f.close();

  std::unique_ptr<BIO, LiberaBio> bioPriv(BIO_new_mem_buf(chavePrivada.constData(), static_cast<int>(chavePrivada.size())));
  std::unique_ptr<EVP_PKEY, LiberaChave> priv(PEM_read_bio_PrivateKey(bioPriv.get(), nullptr, nullptr, nullptr));
  const QByteArray pubPem = chavePublica.toLatin1();
  std::unique_ptr<BIO, LiberaBio> bioPub(BIO_new_mem_buf(pubPem.constData(), static_cast<int>(pubPem.size())));
  std::unique_ptr<EVP_PKEY, LiberaChave> pub(PEM_read_bio_PUBKEY(bioPub.get(), nullptr, nullptr, nullptr));
  if (!priv || !pub) throw Exception(falha);

  std::unique_ptr<EVP_MD_CTX, LiberaMd> md(EVP_MD_CTX_new());
  size_t tamanho = 0;
  if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_md5(), nullptr, priv.get()) != 1 ||
      EVP_DigestSignUpdate(md.get(), conteudo.constData(), static_cast<size_t>(conteudo.size())) != 1 ||
      EVP_DigestSignFinal(md.get(), nullptr, &tamanho) != 1)
    throw Exception(falha);
  QByteArray assinatura(static_cast<qsizetype>(tamanho), '\0');
  if (EVP_DigestSignFinal(md.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho) != 1)
    throw Exception(falha);
  assinatura.resize(static_cast<qsizetype>(tamanho));

  // The public key of the record must be the pair of the private one: a
  // signature nobody can check is no signature.
  std::unique_ptr<EVP_MD_CTX, LiberaMd> confere(EVP_MD_CTX_new());
  if (!confere || EVP_DigestVerifyInit(confere.get(), nullptr, EVP_md5(), nullptr, pub.get()) != 1 ||
      EVP_DigestVerifyUpdate(confere.get(), conteudo.constData(), static_cast<size_t>(conteudo.size())) != 1 ||
      EVP_DigestVerifyFinal(confere.get(), reinterpret_cast<const unsigned char*>(assinatura.constData()),
                            static_cast<size_t>(assinatura.size())) != 1)
    throw Exception(falha);
  return QString::fromLatin1(assinatura.toHex()).toUpper();
}

bool ead::PrecisaAssinatura(const QString& arquivo) {
  if (!QFileInfo(arquivo).isFile()) return false;
  const QStringList linhas = os::ReadTextLines(arquivo);
  return linhas.isEmpty() || !linhas.last().startsWith(QLatin1String("EAD"));
}

void ead::Apaga(QByteArray& segredo) {
  if (!segredo.isEmpty()) OPENSSL_cleanse(segredo.data(), static_cast<size_t>(segredo.size()));
  segredo.clear();
}

QByteArray ead::DecifraChavePrivada(const QString& senha, const QString& chaveCifrada) {
  QByteArray dados = QByteArray::fromBase64(chaveCifrada.trimmed().toLatin1());
  if (dados.size() <= 8) throw Exception(kChaveInvalida);
  QByteArray chave = dmAssinaturaDigital::ChaveDaSenha(senha);
  std::unique_ptr<EVP_CIPHER, LiberaTipoCifra> bf(EVP_CIPHER_fetch(ContextoLegado(), "BF-CBC", nullptr));
  std::unique_ptr<EVP_CIPHER_CTX, LiberaCifra> ctx(EVP_CIPHER_CTX_new());
  QByteArray claro(dados.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  const bool ok =
      bf && ctx &&
      EVP_DecryptInit_ex2(ctx.get(), bf.get(), reinterpret_cast<const unsigned char*>(chave.constData()),
                          reinterpret_cast<const unsigned char*>(dados.constData()), nullptr) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(claro.data()), &n1,
                        reinterpret_cast<const unsigned char*>(dados.constData()) + 8,
                        static_cast<int>(dados.size() - 8)) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(claro.data()) + n1, &n2) == 1;
  Apaga(chave);
  if (!ok || !claro.startsWith("-----BEGIN")) {
    Apaga(claro);
    throw Exception(kChaveInvalida);
  }
  claro.truncate(n1 + n2);
  return claro;
}

void ead::AssinaArquivo(const QString& arquivo, const QString& senha, const QString& chavePublica,
                        const QString& chavePrivadaCifrada) {
  // Whether a file needs its line is the callers' decision (PrecisaAssinatura);
  // a missing file is not made here.
  if (!QFileInfo(arquivo).isFile()) return;
  QStringList linhas = os::ReadTextLines(arquivo);
  os::WriteTextLines(arquivo, linhas);
  QByteArray privada = DecifraChavePrivada(senha, chavePrivadaCifrada);
  QString assinatura;
  try {
    assinatura = TdmAssinaturaDigital::Instancia().GeraEAD(arquivo, chavePublica, privada);
  } catch (...) {
    Apaga(privada);
    throw;
  }
  Apaga(privada);
  os::AppendTextLine(arquivo, QStringLiteral("EAD") + assinatura);
}

ead::ParDeChaves ead::GeraParDeChaves(const QString& senha) {
  const QString falha = QStringLiteral("Não foi possível gerar as chaves do aplicativo.");
  // 1024 bits: the signature line holds 256 hexadecimal digits.
  std::unique_ptr<EVP_PKEY, LiberaChave> par(EVP_RSA_gen(1024));
  if (!par) throw Exception(falha);
  std::unique_ptr<BIO, LiberaBio> bioPub(BIO_new(BIO_s_mem()));
  std::unique_ptr<BIO, LiberaBio> bioPriv(BIO_new(BIO_s_secmem()));
  if (!bioPub || !bioPriv || PEM_write_bio_PUBKEY(bioPub.get(), par.get()) != 1 ||
      PEM_write_bio_PrivateKey(bioPriv.get(), par.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw Exception(falha);
  char* dados = nullptr;
  const long tamPub = BIO_get_mem_data(bioPub.get(), &dados);
  ParDeChaves r;
  r.publica = QString::fromLatin1(dados, static_cast<qsizetype>(tamPub));
  const long tamPriv = BIO_get_mem_data(bioPriv.get(), &dados);

  // Base64 of an 8-byte IV followed by Blowfish-CBC (PKCS#7 padding) of the
  // PEM text under the passphrase's key.
  QByteArray chave = ChaveDaSenha(senha);
  QByteArray cifra(8 + tamPriv + 16, '\0');
  unsigned char* saida = reinterpret_cast<unsigned char*>(cifra.data());
  std::unique_ptr<EVP_CIPHER, LiberaTipoCifra> bf(EVP_CIPHER_fetch(ContextoLegado(), "BF-CBC", nullptr));
  std::unique_ptr<EVP_CIPHER_CTX, LiberaCifra> ctx(EVP_CIPHER_CTX_new());
  int n1 = 0, n2 = 0;
  const bool ok = bf && ctx && RAND_bytes(saida, 8) == 1 &&
                  EVP_EncryptInit_ex2(ctx.get(), bf.get(), reinterpret_cast<const unsigned char*>(chave.constData()),
                                      saida, nullptr) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), saida + 8, &n1, reinterpret_cast<const unsigned char*>(dados),
                                    static_cast<int>(tamPriv)) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), saida + 8 + n1, &n2) == 1;
  Apaga(chave);
  if (!ok) throw Exception(falha);
  cifra.truncate(8 + n1 + n2);
  r.privadaCifrada = QString::fromLatin1(cifra.toBase64());
  return r;
}
