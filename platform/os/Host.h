#pragma once
// Identity of the workstation on the network, as the access logs record it.
#include <QString>

namespace os {

QString HostName();    // the machine's host name
QString FirstIPv4();   // first IPv4 address of an interface that is up, loopback excluded; "127.0.0.1" when none

}  // namespace os
