// SPDX-License-Identifier: GPL-3.0-or-later
#include "rendezvous/core/rendezvoustexts.h"

#include "common/gbk.h"
#include "peers/core/peerrecords.h"

#include <QRegularExpression>
#include <array>

namespace qor::rendezvous {

namespace {

// The record's fields in their order; the last two only in relayed logins.
struct Field {
    const char *name;
    // Each entry sets exactly one of text and number; the readers and writers below test text
    // first and otherwise go through number, so a field's kind is fixed here.
    QString TUserCard::*text = nullptr;
    qint32 TUserCard::*number = nullptr;
};
// The table's order is the wire order, and each prefix of it forms a record: the first
// kLoginFields entries form a login, and the whole table forms a relayed one.
const std::array<Field, 19> kFields{{
    {"Name", &TUserCard::UserName},
    {"Mac", &TUserCard::UserMac},
    {"IP", &TUserCard::UserIP},
    {"ImageName", &TUserCard::UserHead},
    {"UserInHead", &TUserCard::UserInHead},
    {"UserPhoto", &TUserCard::UserPhoto},
    {"ComputerName", &TUserCard::UserPCName},
    {"GroupName", &TUserCard::UserGroup},
    {"UserSign", &TUserCard::UserSign},
    {"UserHomePhone", &TUserCard::UserHomePhone},
    {"UserOfficePhone", &TUserCard::UserOfficePhoto},
    {"UserSim", &TUserCard::UserSim},
    {"UserFax", &TUserCard::UserFax},
    {"UserMail", &TUserCard::UserMail},
    {"UserGender", nullptr, &TUserCard::UserGender},
    {"UserLike", nullptr, &TUserCard::UserLike},
    {"Status", nullptr, &TUserCard::status},
    {"UserP2PIP", &TUserCard::UserP2PIP},
    {"UserP2PPort", nullptr, &TUserCard::UserP2PPort},
}};
// Counts Name through Status, so the indexes 17 and 18 (UserP2PIP and UserP2PPort) stay out of the
// own record and the kept login record.
constexpr int kLoginFields = 17;

// Appends the value as given, so callers encode it first; pair("Mac", "AB") yields "&Mac=AB", and
// each record begins with "&".
QByteArray pair(const char *name, const QByteArray &encoded)
{
    return QByteArray("&") + name + '=' + encoded;
}

// Walks the first fields entries in table order and skips names the message lacks. It encodes the
// raw bytes again rather than the decoded text, so what leaves is what arrived.
QByteArray recordOf(const TFormMessage &m, int fields)
{
    QByteArray out;
    for (int i = 0; i < fields; ++i)
        if (m.has(kFields[i].name))
            out += pair(kFields[i].name, FormEncodeBytes(m.bytes(kFields[i].name)));
    return out;
}

} // namespace

QByteArray OwnRecordText(const TUserCard &card)
{
    QByteArray out;
    // Numbers go out in decimal, so a UserGender of 1 is written "&UserGender=1"; every one of the
    // 17 fields is written, even when empty.
    for (int i = 0; i < kLoginFields; ++i) {
        const Field &f = kFields[i];
        out += pair(f.name, f.text ? FormEncode(card.*(f.text)) : FormEncode(QString::number(card.*(f.number))));
    }
    return out;
}

QByteArray LoginText(const TUserCard &card, const QByteArray &cookie)
{
    // No "&" is added after "action=login" because the own record already starts with "&Name=".
    QByteArray out = "action=login" + OwnRecordText(card);
    if (!cookie.isEmpty())
        out += pair("cookie", FormEncodeBytes(cookie));
    return out;
}

QByteArray CookieText(const QByteArray &cookie)
{
    return "action=cookie&cookie=" + FormEncodeBytes(cookie);
}

bool IsUsableCookie(const QByteArray &cookie)
{
    // Rejects an empty cookie as well as a long one, so a login never carries an empty "&cookie=".
    if (cookie.isEmpty() || cookie.size() > kMaxCookieBytes)
        return false;
    for (const char c : cookie)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

QByteArray HeartbeatText(const QString &macKey)
{
    return "action=heartbeat&mac=" + toGbk(macKey);
}

QByteArray LogoutText(const QString &macKey)
{
    return "action=logout&Mac=" + toGbk(macKey);
}

QByteArray HoleText(const QByteArray &ownRecord)
{
    return "action=hole&" + ownRecord;
}

QByteArray PeerLoginText(const QByteArray &ownRecord, const QString &publicIp, int publicPort)
{
    return "action=login&" + ownRecord + pair("UserP2PIP", FormEncode(publicIp)) +
           pair("UserP2PPort", FormEncode(QString::number(publicPort)));
}

QByteArray MsgText(const QString &content, const QString &ownName, const QString &ownMac, const QString &ownIp,
                   const QString &peerName)
{
    return "action=msg" + pair("msg", FormEncode(ChatToWire(content))) + pair("fromname", FormEncode(ownName)) +
           pair("frommac", FormEncode(ownMac)) + pair("fromip", FormEncode(ownIp)) +
           pair("toname", FormEncode(peerName));
}

QByteArray HoleReportText(const QString &peerMac, const QString &sourceIp, int sourcePort)
{
    return "action=hole&" + pair("Mac", FormEncode(peerMac)) + pair("frommac", FormEncode(peerMac)) +
           pair("UserP2PIP", FormEncode(sourceIp)) + pair("UserP2PPort", FormEncode(QString::number(sourcePort)));
}

QByteArray RecordText(const TFormMessage &m)
{
    return recordOf(m, int(kFields.size()));
}

QByteArray LoginRecordText(const TFormMessage &m)
{
    return recordOf(m, kLoginFields);
}

QByteArray RelayedLoginText(const QByteArray &loginRecord, const QString &publicIp, int publicPort)
{
    return PeerLoginText(loginRecord, publicIp, publicPort);
}

bool IsUsableKey(const QString &key)
{
    // Anchored at both ends, so a key with any other character, or longer than 20, fails as a
    // whole.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Za-z{}\\-]{1,20}$"));
    return re.match(key).hasMatch();
}

std::optional<TUserCard> CardFromRecord(const TFormMessage &m)
{
    TUserCard card;
    // Text fields the message lacks come out as whatever m.text yields for them; for numbers, the
    // card's current value is passed along with the name.
    for (const Field &f : kFields) {
        if (f.text)
            card.*(f.text) = m.text(f.name);
        else
            card.*(f.number) = m.number(f.name, card.*(f.number));
    }
    if (!IsUsableKey(card.UserMac))
        return std::nullopt;
    // Through the card's own record: every text cut to what a card holds.
    return decodeUserCard(encodeUserCard(card));
}

QString ChatToWire(const QString &content)
{
    QString out = content;
    out.replace(QChar(0), QStringLiteral("#0"));
    return out;
}

QString ChatFromWire(const QString &wire)
{
    QString out = wire;
    out.replace(QStringLiteral("#0"), QString(QChar(0)));
    return out;
}

bool SameNetwork(const QString &a, const QString &b)
{
    const qsizetype ia = a.lastIndexOf(QLatin1Char('.'));
    const qsizetype ib = b.lastIndexOf(QLatin1Char('.'));
    if (ia < 0 || ib < 0)
        return false;
    return a.left(ia) == b.left(ib);
}

} // namespace qor::rendezvous
