#pragma once
// The station as a point of sale: whether it drives a fiscal printer, where
// it keeps the files it writes for the tax authority, and the one name of
// its file list "MD5_PAF.TXT" (the point-of-sale module writes the list
// there and the coupon and the fiscal menu read it there).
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

namespace servicos {

// Whether this station drives a fiscal printer: its printer settings name a
// brand (section "ECF", "Marca") or the program's simulated printer
// ("Simulador" "S"). Read at each login.
inline bool EstacaoUsaEcf() {
  const QString secao = QStringLiteral("ECF");
  return os::SettingsStore::ReadString(secao, QStringLiteral("Simulador"), QStringLiteral("N")).trimmed().toUpper() ==
             QLatin1String("S") ||
         !os::SettingsStore::ReadString(secao, QStringLiteral("Marca")).trimmed().isEmpty();
}

}  // namespace servicos
