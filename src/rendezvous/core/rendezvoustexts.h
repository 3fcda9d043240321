// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "rendezvous/core/formcodec.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The texts exchanged with the rendezvous server and with peers reached
// through it, and the user record they carry. Pure functions, no sockets.
namespace qor::rendezvous {

// Datagrams longer than this are dropped whole, never cut: a cut text could
// still decode into a different message. It holds the longest chat the chat
// window lets through (1,000 GBK bytes, each written as up to three characters).
constexpr int kMaxDatagramBytes = 8192;

// "&Name=" ... "&Status=": the own card's first 17 record fields, form-encoded.
QByteArray OwnRecordText(const TUserCard &card);
// "action=login" + the own record text, then "&cookie=" + the server's cookie when one is given.
QByteArray LoginText(const TUserCard &card, const QByteArray &cookie = QByteArray());
// The server's answer to a login without a valid cookie: "action=cookie&cookie=" + cookie. The
// client logs in again with it, which proves it receives at the address it sends from.
QByteArray CookieText(const QByteArray &cookie);
// A cookie as the server makes them: 1 to kMaxCookieBytes letters and digits.
constexpr int kMaxCookieBytes = 32;
bool IsUsableCookie(const QByteArray &cookie);
// "action=heartbeat&mac=" + key, the key not encoded.
QByteArray HeartbeatText(const QString &macKey);
// "action=logout&Mac=" + key (to the server and, as the notice, to peers).
QByteArray LogoutText(const QString &macKey);
// "action=hole&" + own record text.
QByteArray HoleText(const QByteArray &ownRecord);
// "action=login&" + own record text + the own public address.
QByteArray PeerLoginText(const QByteArray &ownRecord, const QString &publicIp, int publicPort);
// A chat to a peer reached through the server; zero bytes of the content travel as "#0".
QByteArray MsgText(const QString &content, const QString &ownName, const QString &ownMac, const QString &ownIp,
                   const QString &peerName);
// "action=hole&" + "&Mac=" ... to the server, naming the peer M and where its datagram came from.
QByteArray HoleReportText(const QString &peerMac, const QString &sourceIp, int sourcePort);

// The record fields Name to UserP2PPort of a message, form-encoded again
// ("&Name=..."); fields the message lacks are left out.
QByteArray RecordText(const TFormMessage &m);
// The fields Name to Status only (what the server keeps of a login).
QByteArray LoginRecordText(const TFormMessage &m);
// What the server sends about a logged-in user: "action=login&" + login
// record + the public address it saw the user at.
QByteArray RelayedLoginText(const QByteArray &loginRecord, const QString &publicIp, int publicPort);

// The card a record describes, every field cut to its record limit; empty
// when the record names no usable key.
std::optional<TUserCard> CardFromRecord(const TFormMessage &m);
// A MAC key as peers use them: 1 to 20 letters, digits, "-", "{" or "}".
bool IsUsableKey(const QString &key);

// Chat content with every zero byte written "#0", and back.
QString ChatToWire(const QString &content);
QString ChatFromWire(const QString &wire);

// True when both dotted addresses agree in everything before their last part.
bool SameNetwork(const QString &a, const QString &b);

} // namespace qor::rendezvous
