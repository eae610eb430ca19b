#pragma once
// Where the point of sale keeps the files it writes for the tax authority,
// and the one name of its file list "MD5_PAF.TXT": the point-of-sale module
// writes the list there and the coupon and the fiscal menu read it there.
#include <QDir>
#include <QString>

#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"

namespace servicos {

// The settings-store value "PastaArquivos" of section "PAF", else the
// program folder.
inline QString PastaArquivosPAF() {
  const QString pasta = os::SettingsStore::ReadString(QStringLiteral("PAF"), QStringLiteral("PastaArquivos"));
  return pasta.isEmpty() ? os::ProgramFolder() : pasta;
}

inline QString ArquivoListaMD5PAF() { return QDir(PastaArquivosPAF()).filePath(QStringLiteral("MD5_PAF.TXT")); }

}  // namespace servicos
