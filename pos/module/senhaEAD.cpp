/*
 * Finds the passphrase of the signing key in one of two places, chosen by a company parameter: a
 * scrambled database parameter or the first line of a station file. The two are alternatives, not
 * fallbacks: when the chosen one has nothing, SenhaChave throws and does not try the other.
 */
#include "pos/module/senhaEAD.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/DmTSI.h"
#include "base/parametrosDV.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/os/Codec.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"

namespace senhaEAD {

// The scrambling numbers of ECFCHAVE when DV_PAFEMBARALHA gives none.
constexpr int kEmbaralhaPadrao[3] = {24719, 52845, 11719};

const QString kSemChave = QStringLiteral("Chave de encripatação não definida");

}  // namespace senhaEAD

using namespace senhaEAD;

QString ead::ArquivoSenha() {
  const QString arquivo = os::SettingsStore::ReadString(QStringLiteral("PAF"), QStringLiteral("ArquivoChave"));
  return arquivo.isEmpty() ? QDir(os::ProgramFolder()).filePath(QStringLiteral("paf-chave.txt")) : arquivo;
}

// The parameter counts as a whole or not at all: "1; 2;3" gives 1, 2 and 3, while "1;2" or "1;x;3"
// leaves the three defaults. A mix of given and default numbers never results.
std::array<int, 3> ead::NumerosEmbaralha(TDmTSI& dm) {
  std::array<int, 3> numeros{kEmbaralhaPadrao[0], kEmbaralhaPadrao[1], kEmbaralhaPadrao[2]};
  const QStringList partes = dm.ParamTexto(QString::fromLatin1(dv::kPafEmbaralha)).split(QLatin1Char(';'));
  if (partes.size() == 3) {
    bool ok[3] = {false, false, false};
    const int lidos[3] = {partes.at(0).trimmed().toInt(&ok[0]), partes.at(1).trimmed().toInt(&ok[1]),
                          partes.at(2).trimmed().toInt(&ok[2])};
    if (ok[0] && ok[1] && ok[2])
      for (int i = 0; i < 3; ++i) numeros[static_cast<size_t>(i)] = lidos[i];
  }
  return numeros;
}

QString ead::SenhaChave(TDmTSI& dm) {
  if (dm.ParamLogico(QString::fromLatin1(dv::kPafChaveBanco)) == QLatin1String("S")) {
    const QString texto = dm.ParamTexto(QStringLiteral("ECFCHAVE")).trimmed();
    if (texto.isEmpty()) throw Exception(kSemChave);
    const std::array<int, 3> numeros = NumerosEmbaralha(dm);
    return DesembaralhaTexto(texto, numeros[0], numeros[1], numeros[2]);
  }
  const QString arquivo = ArquivoSenha();
  const QFileInfo info(arquivo);
  // A folder of that name is refused with the same message as a missing file.
  if (!info.isFile()) throw Exception(kSemChave);
  const QFile::Permissions outros = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
  // One bit for group or others is enough to refuse: mode 0600 passes, 0640 does not. The test
  // comes before the file is read.
  if (info.permissions() & outros)
    throw Exception(
        QStringLiteral("O arquivo da chave de encriptação ( %1 ) não pode ser lido por outros usuários.").arg(arquivo));
  const QStringList linhas = os::ReadTextLines(arquivo);
  // Lines after the first are ignored. The text is not trimmed here, unlike the parameter's, so a
  // space typed at its end may count as part of the passphrase.
  const QString senha = linhas.isEmpty() ? QString() : linhas.first();
  if (senha.isEmpty()) throw Exception(kSemChave);
  return senha;
}
