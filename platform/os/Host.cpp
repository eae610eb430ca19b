#include "platform/os/Host.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>

namespace os {

QString HostName() { return QSysInfo::machineHostName(); }

QString FirstIPv4() {
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& iface : interfaces) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    const auto entries = iface.addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
      const QHostAddress ip = entry.ip();
      if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()) return ip.toString();
    }
  }
  return QStringLiteral("127.0.0.1");
}

}  // namespace os
