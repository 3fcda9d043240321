// SPDX-License-Identifier: GPL-3.0-or-later
#include "rendezvous/core/formcodec.h"

#include "common/gbk.h"

namespace qor::rendezvous {

namespace {

// Only these ASCII bytes pass unescaped. Every byte of 0x80 or above is escaped.
bool keptAsIs(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '_':
    case '@':
        return true;
    default:
        return false;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a non-hex digit, which FormDecode treats as failure.
    return -1;
}

} // namespace

QByteArray FormEncodeBytes(QByteArrayView bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray out;
    // Each input byte becomes at most three output bytes. For example, "a b&" gives "a+b%26".
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptAsIs(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

QByteArray FormEncode(const QString &value)
{
    return FormEncodeBytes(toGbk(value));
}

// For example, "x%41+%%" gives "xA %", while "%g1" or a trailing "%4" gives nullopt. Decoded bytes
// are not checked, so "%00" yields a NUL byte.
std::optional<QByteArray> FormDecode(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
        }
    }
    return out;
}

std::optional<TFormMessage> TFormMessage::parse(QByteArrayView datagram)
{
    TFormMessage m;
    qsizetype start = 0;
    // Using <= visits the segment after the last '&'. Setting start past size ends the loop. For
    // example, "a=1&&b" gives (a,"1") and (b,""), and the empty middle segment is skipped.
    while (start <= datagram.size()) {
        qsizetype end = datagram.indexOf('&', start);
        if (end < 0)
            end = datagram.size();
        const QByteArrayView pair = datagram.sliced(start, end - start);
        start = end + 1;
        if (pair.isEmpty())
            continue;
        // Only the first '=' splits, so "k=a=b" gives the value "a=b". A pair without '=' gets an
        // empty value.
        const qsizetype eq = pair.indexOf('=');
        const auto name = FormDecode(eq < 0 ? pair : pair.first(eq));
        const auto value = FormDecode(eq < 0 ? QByteArrayView() : pair.sliced(eq + 1));
        if (!name || !value)
            return std::nullopt;
        m.m_pairs.append({*name, *value});
    }
    return m;
}

bool TFormMessage::has(QByteArrayView name) const
{
    for (const auto &p : m_pairs)
        if (p.first == name)
            return true;
    return false;
}

QByteArray TFormMessage::bytes(QByteArrayView name) const
{
    for (const auto &p : m_pairs)
        if (p.first == name)
            return p.second;
    // A missing name and an empty value both give an empty array. has tells them apart.
    return QByteArray();
}

QString TFormMessage::text(QByteArrayView name) const
{
    return fromGbk(bytes(name));
}

int TFormMessage::number(QByteArrayView name, int fallback) const
{
    bool ok = false;
    // Whitespace is trimmed before the decimal parse. " 42 " gives 42, while "4x" or a missing
    // name gives fallback.
    const int v = bytes(name).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace qor::rendezvous
