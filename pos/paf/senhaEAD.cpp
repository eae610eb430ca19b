/*
 * Stores and retrieves the passphrase of the signing key, either scrambled in the TSIPAR table or
 * in a file on the station. SenhaNoBanco makes the choice for storing, testing and reading alike,
 * so after that parameter changes the passphrase must be stored again in the new place. A missing
 * passphrase is reported with one shared text, which TextoSemSenha exposes to callers.
 */
#include "pos/paf/senhaEAD.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/DmTSI.h"
#include "base/parametrosDV.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/os/Codec.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"

namespace senhaEAD {

const QString kSemChave = QStringLiteral("Chave de encripatação não definida");

}  // namespace senhaEAD

using namespace senhaEAD;

const QString& ead::TextoSemSenha() { return kSemChave; }

// The configured path wins; without one, the file is looked for in the program's folder.
QString ead::ArquivoSenha() {
  const QString arquivo = os::SettingsStore::ReadString(QStringLiteral("PAF"), QStringLiteral("ArquivoChave"));
  return arquivo.isEmpty() ? QDir(os::ProgramFolder()).filePath(QStringLiteral("paf-chave.txt")) : arquivo;
}

std::array<int, 3> ead::NumerosEmbaralha(TDmTSI& dm) {
  const QString texto = dm.ParamTexto(QString::fromLatin1(dv::kPafEmbaralha));
  const QStringList partes = texto.split(QLatin1Char(';'));
  std::array<int, 3> numeros{0, 0, 0};
  bool ok = partes.size() == 3;
  // Stops at the first part that is not an integer. "7;3;11" gives {7, 3, 11}, while "7;3" and
  // "7;;11" raise below.
  for (int i = 0; ok && i < 3; ++i) numeros[static_cast<size_t>(i)] = partes.at(i).trimmed().toInt(&ok);
  if (!ok)
    throw Exception(QStringLiteral("O parâmetro %1 não tem os números do embaralhamento (chave;multiplicador;soma): %2")
                        .arg(QLatin1String(dv::kPafEmbaralha), texto));
  return numeros;
}

bool ead::SenhaNoBanco(TDmTSI& dm) {
  return dm.ParamLogico(QString::fromLatin1(dv::kPafChaveBanco)) == QLatin1String("S");
}

// Tells only whether something is stored. The scrambling numbers and the file's permissions are
// checked in SenhaChave, which may still raise after a true here.
bool ead::TemSenha(TDmTSI& dm) {
  if (SenhaNoBanco(dm)) return !dm.ParamTexto(QStringLiteral("ECFCHAVE")).trimmed().isEmpty();
  const QString arquivo = ArquivoSenha();
  if (!QFileInfo(arquivo).isFile()) return false;
  const QStringList linhas = os::ReadTextLines(arquivo);
  return !linhas.isEmpty() && !linhas.first().isEmpty();
}

void ead::GuardaSenha(TDmTSI& dm, const QString& senha) {
  if (SenhaNoBanco(dm)) {
    // SenhaChave undoes the scrambling with the same parameter, so changing the numbers later
    // calls for storing the passphrase again.
    const std::array<int, 3> n = NumerosEmbaralha(dm);
    // Only an update: the ECFCHAVE row of user 0 must already exist.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = :TEXTO WHERE CHAVE = 'ECFCHAVE' AND CODUSU = 0"),
                   {{QStringLiteral("TEXTO"), {EmbaralhaTexto(senha, n[0], n[1], n[2]), db::FieldType::String}}});
    return;
  }
  // The file is made the owner's alone before the passphrase is written
  // into it; an older file is replaced, not rewritten in place.
  const QString arquivo = ArquivoSenha();
  QDir().mkpath(QFileInfo(arquivo).absolutePath());
  // NewOnly refuses an existing file, so the old one must be gone before the open.
  QFile::remove(arquivo);
  QFile f(arquivo);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo da chave de encriptação ( %1 ).").arg(arquivo));
  QByteArray bytes = os::ToCp1252(senha) + QByteArrayLiteral("\r\n");
  // The flush is part of the test because a buffered write can report every byte accepted before
  // the disk has refused them.
  const bool gravou = f.write(bytes) == bytes.size() && f.flush();
  bytes.fill('\0');
  f.close();
  if (!gravou) {
    // A partly written file is removed, or its cut-off first line would later be read as the
    // passphrase.
    QFile::remove(arquivo);
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo da chave de encriptação ( %1 ).").arg(arquivo));
  }
}

QString ead::SenhaChave(TDmTSI& dm) {
  if (SenhaNoBanco(dm)) {
    const QString texto = dm.ParamTexto(QStringLiteral("ECFCHAVE")).trimmed();
    if (texto.isEmpty()) throw Exception(kSemChave);
    const std::array<int, 3> numeros = NumerosEmbaralha(dm);
    return DesembaralhaTexto(texto, numeros[0], numeros[1], numeros[2]);
  }
  const QString arquivo = ArquivoSenha();
  const QFileInfo info(arquivo);
  if (!info.isFile()) throw Exception(kSemChave);
  // One bit for group or others, even execute, is enough to refuse the file: mode 600 passes, 640
  // does not.
  const QFile::Permissions outros = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
  if (info.permissions() & outros)
    throw Exception(
        QStringLiteral("O arquivo da chave de encriptação ( %1 ) não pode ser lido por outros usuários.").arg(arquivo));
  const QStringList linhas = os::ReadTextLines(arquivo);
  // Only the first line counts, and it is not trimmed: spaces around it belong to the passphrase.
  const QString senha = linhas.isEmpty() ? QString() : linhas.first();
  if (senha.isEmpty()) throw Exception(kSemChave);
  return senha;
}
