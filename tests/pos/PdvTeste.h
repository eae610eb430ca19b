#pragma once
// The point of sale of a test: the simulated printer in a folder of the
// test, the station's passphrase file, the printer's TGFMAQ row and the
// application record with the key pair of tests/fixtures/pos.
#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Connection.h"
#include "platform/devices/EcfSimulado.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "tests/support/Fixtures.h"

namespace dvtest_pdv {

inline QString Fixture(const char* nome) { return dvtest::PastaFixtures() + QStringLiteral("/pos/") + QLatin1String(nome); }

inline QString LeFixture(const char* nome) {
  QFile f(Fixture(nome));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readAll());
}

class EstacaoPdv {
 public:
  // The simulated printer's serial, as the driver reads it.
  static inline const QString kSerie = QStringLiteral("BE09101010001121");
  explicit EstacaoPdv(const QString& pasta) : pasta_(pasta) {
    const QString ecf = QStringLiteral("ECF"), paf = QStringLiteral("PAF");
    os::SettingsStore::WriteString(ecf, QStringLiteral("Simulador"), QStringLiteral("S"));
    os::SettingsStore::WriteString(ecf, QStringLiteral("PastaSimulador"), pasta + QStringLiteral("/ecf"));
    os::SettingsStore::WriteString(ecf, QStringLiteral("PastaTEF"), pasta + QStringLiteral("/TEF"));
    os::SettingsStore::WriteString(paf, QStringLiteral("PastaArquivos"), pasta);
    os::SettingsStore::WriteString(paf, QStringLiteral("ArquivoChave"), pasta + QStringLiteral("/paf-chave.txt"));
    QFile senha(pasta + QStringLiteral("/paf-chave.txt"));
    senha.open(QIODevice::WriteOnly);
    senha.write("senha de teste\r\n");
    senha.close();
    senha.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    dispositivos::TEcfSimulado::Padrao().Limpa();
    dispositivos::TEcfSimulado::Padrao().NumeroSerie = kSerie;
  }
  ~EstacaoPdv() {
    for (const char* v : {"Simulador", "PastaSimulador", "PastaTEF", "NroSerie"})
      os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QLatin1String(v));
    for (const char* v : {"PastaArquivos", "ArquivoChave"})
      os::SettingsStore::DeleteValue(QStringLiteral("PAF"), QLatin1String(v));
    dispositivos::TEcfSimulado::Padrao().Limpa();
  }
  // The printer of the simulator's serial and the application record.
  static void Cadastra(db::Connection& c, const QString& serie = kSerie, int codEmp = 1,
                       const char* grandeTotal = "0") {
    CadastraImpressora(c, serie, codEmp, grandeTotal);
    c.ExecSQL(QStringLiteral(
                  "INSERT INTO TGFPAF (CODAPLICATIVO, VERSAO, NOMEAPLICATIVO, PRINCIPALEXEC, MD5, LAUDO, CHAVEPUB, CHAVEPRIV, "
                  "MD5DEMAIS, RAZAOSOCIAL, CGC_CPF, IDENTINSCESTAD, INSCMUN) VALUES (0, '1.0', 'CAIXA', 'datavarro', "
                  "'0123456789ABCDEF0123456789ABCDEF', 'LAU0001', :PUB, :PRIV, :DEMAIS, 'SOFTWARE DE TESTE LTDA', "
                  "'12345678000195', '123456789', '98765')"),
              {{QStringLiteral("PUB"), {LeFixture("chavepub.pem"), db::FieldType::Memo}},
               {QStringLiteral("PRIV"), {LeFixture("chavepriv.txt"), db::FieldType::Memo}},
               {QStringLiteral("DEMAIS"), {QStringLiteral("libpos.so=FEDCBA9876543210FEDCBA9876543210"), db::FieldType::Memo}}});
  }
  // The printer alone, for a database without the application record.
  static void CadastraImpressora(db::Connection& c, const QString& serie = kSerie, int codEmp = 1,
                                 const char* grandeTotal = "0") {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFMAQ (CODMAQ, NROSERIE, CODEMP, NROCAIXA, FUSOHORARIO, VLRGRANDETOTAL, "
                             "CUPOMABERTO) VALUES (1, :S, :E, 3, 0, %1, 'N')")
                  .arg(QLatin1String(grandeTotal)),
              {{QStringLiteral("S"), {serie, db::FieldType::String}}, {QStringLiteral("E"), {codEmp, db::FieldType::Integer}}});
  }
  const QString& Pasta() const { return pasta_; }

 private:
  QString pasta_;
};

}  // namespace dvtest_pdv
