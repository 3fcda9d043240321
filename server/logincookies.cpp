// SPDX-License-Identifier: GPL-3.0-or-later
#include "logincookies.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

namespace qor {

namespace {
constexpr int kSecretBytes = 32;
constexpr int kCookieBytes = 8;
} // namespace

// The slot length is kept at 1 ms or more, so the divisions in make() and valid() can never divide
// by zero.
TLoginCookies::TLoginCookies(qint64 slotMs) : m_slotMs(qMax<qint64>(1, slotMs))
{
    m_secret.resize(kSecretBytes);
    // The secret is drawn fresh on each start and kept only in memory, so cookies handed out
    // before a restart no longer validate.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_secret.data()), kSecretBytes / 4);
}

QByteArray TLoginCookies::forSlot(quint32 ip, quint16 port, qint64 slot) const
{
    // The 14 bytes are the address, port and slot, each big-endian, so the hashed input does not
    // depend on host byte order.
    uchar input[4 + 2 + 8];
    qToBigEndian(ip, input);
    qToBigEndian(port, input + 4);
    qToBigEndian(quint64(slot), input + 6);
    const QByteArray mac = QMessageAuthenticationCode::hash(
        QByteArray(reinterpret_cast<const char *>(input), sizeof input), m_secret, QCryptographicHash::Sha256);
    // The first 8 bytes of the HMAC become 16 hex characters, the length valid() insists on.
    return mac.first(kCookieBytes).toHex();
}

QByteArray TLoginCookies::make(quint32 ip, quint16 port, qint64 nowMs) const
{
    return forSlot(ip, port, nowMs / m_slotMs);
}

bool TLoginCookies::valid(const QByteArray &cookie, quint32 ip, quint16 port, qint64 nowMs) const
{
    // Rejecting other lengths first also keeps cookie[i] in range inside same().
    if (cookie.size() != kCookieBytes * 2)
        return false;
    // With 30000 ms slots at now = 65000, slot is 2; a cookie made at 59000 (slot 1) still passes,
    // one made at 29000 (slot 0) does not, so a cookie lives between one and two slots.
    const qint64 slot = nowMs / m_slotMs;
    // Compared whole, not byte by byte up to the first difference.
    const auto same = [&](const QByteArray &expected) {
        int diff = 0;
        for (int i = 0; i < expected.size(); ++i)
            diff |= expected[i] ^ cookie[i];
        return diff == 0;
    };
    return same(forSlot(ip, port, slot)) || same(forSlot(ip, port, slot - 1));
}

} // namespace qor
