// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace qor::rendezvous {

// Form encoding of one value: its GBK bytes, letters, digits and ! $ ' ( ) * - . _ @
// as they are, a space as "+", every other byte as "%" and two lower-case hex digits.
QByteArray FormEncode(const QString &value);
QByteArray FormEncodeBytes(QByteArrayView bytes);
// "+" a space, "%" + two hex digits a byte, "%%" a "%"; any other "%" fails.
std::optional<QByteArray> FormDecode(QByteArrayView text);

// A message of name=value pairs joined by "&" (empty pairs ignored). Each
// name and value is decoded on its own, so an encoded "&" or "=" inside a
// value stays in it; one bad "%" anywhere makes the whole message invalid.
class TFormMessage {
public:
    static std::optional<TFormMessage> parse(QByteArrayView datagram);

    bool has(QByteArrayView name) const;
    // The value's bytes (GBK); the first pair of that name counts.
    QByteArray bytes(QByteArrayView name) const;
    QString text(QByteArrayView name) const;
    // Decimal value, or fallback when missing or not a number.
    int number(QByteArrayView name, int fallback = 0) const;
    QByteArray action() const { return bytes("action"); }

private:
    QList<std::pair<QByteArray, QByteArray>> m_pairs;
};

} // namespace qor::rendezvous
