#pragma once

#include <QString>

namespace qor::platform {

// The machine's place on the network, as the client identifies itself.
struct NetworkIdentity {
    QString hostName;  // at most 100 characters
    QString localIp;   // dotted IPv4
    QString macKey;    // 12 upper-case hex digits, or 18 characters of a GUID
};

// The first non-loopback interface that is up and has an IPv4 address gives
// the local IP; the first non-loopback interface gives the MAC key from its
// permanent address, else its current one, else a new GUID.
NetworkIdentity readNetworkIdentity();

// Permanent (burnt-in) hardware address of an interface as 12 upper-case hex
// digits; empty when the driver does not tell or it is all zeros.
QString permanentAddress(const QString &interfaceName);

// A key made from a new GUID: its first 18 hex characters.
QString guidKey();

// Whether any non-loopback interface is up with an IPv4 address.
bool networkConnected();

} // namespace qor::platform
