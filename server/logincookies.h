// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace qor {

// Stateless proof that a client receives at the address it sends from, as
// DTLS and QUIC ask before answering big: the cookie is a keyed hash of the
// source address, port and time slot under a secret made at start. It holds
// for the slot it was made in and the next, and costs no memory per source.
class TLoginCookies {
public:
    explicit TLoginCookies(qint64 slotMs = 30000);

    // 16 lower-case hex digits for this source now.
    QByteArray make(quint32 ip, quint16 port, qint64 nowMs) const;
    bool valid(const QByteArray &cookie, quint32 ip, quint16 port, qint64 nowMs) const;

private:
    QByteArray forSlot(quint32 ip, quint16 port, qint64 slot) const;

    QByteArray m_secret;
    qint64 m_slotMs;
};

} // namespace qor
