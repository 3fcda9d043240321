// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/gbk.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace qor {

namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
struct Converters {
    // Either open can fail and leave iconv_t(-1); convert() then returns an empty array instead of
    // calling iconv.
    iconv_t toGb = iconv_open("GB18030", "UTF-8");
    iconv_t fromGb = iconv_open("UTF-8", "GB18030");
    ~Converters()
    {
        if (toGb != iconv_t(-1))
            iconv_close(toGb);
        if (fromGb != iconv_t(-1))
            iconv_close(fromGb);
    }
};

Converters &converters()
{
    // One pair per thread, created on that thread's first conversion and closed when the thread
    // ends.
    thread_local Converters c;
    return c;
}

// Converts in; undecodable input bytes become U+FFFD / "?" rather than
// ending the conversion, since peers may send anything.
QByteArray convert(iconv_t cd, const QByteArray &in, const char *replacement)
{
    if (cd == iconv_t(-1) || in.isEmpty())
        return QByteArray();
    // Resets any shift state left by an earlier call on this thread's descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out;
    // Starts with room for four output bytes per input byte plus slack; E2BIG doubles the buffer
    // and keeps what was already written.
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Success means all input was consumed, so the loop ends.
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ or EINVAL (truncated sequence): skip one byte.
        const size_t repLen = strlen(replacement);
        // Grows the buffer first, so the replacement always fits before it is copied.
        if (dstLeft < repLen + 8) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2 + 16);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
        }
        memcpy(dst, replacement, repLen);
        dst += repLen;
        dstLeft -= repLen;
        // Skipping a single byte lets iconv resynchronise on the next one.
        ++src;
        --srcLeft;
    }
    // Flushes any final shift sequence, then trims the buffer to the bytes actually written.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.resize(dst - out.data());
    return out;
}

} // namespace

QByteArray toGbk(const QString &text)
{
    return convert(converters().toGb, text.toUtf8(), "?");
}

QString fromGbk(const QByteArray &bytes)
{
    return QString::fromUtf8(convert(converters().fromGb, bytes, "\xEF\xBF\xBD"));
}

QByteArray toGbkCut(const QString &text, int maxBytes)
{
    QByteArray all = toGbk(text);
    // When the whole text fits it is returned as is, without converting per character.
    if (all.size() <= maxBytes)
        return all;
    // Walk characters (surrogate pairs kept whole) until the next would overflow.
    QByteArray out;
    int i = 0;
    while (i < text.size()) {
        // A high surrogate at the end with no partner is converted on its own.
        int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray ch = toGbk(text.mid(i, len));
        // With maxBytes 5 and three Chinese characters of two bytes each, the third would make 6,
        // so the result stops at 4 bytes.
        if (out.size() + ch.size() > maxBytes)
            break;
        out += ch;
        i += len;
    }
    return out;
}

QString cutToGbkBytes(const QString &text, int maxBytes)
{
    // The round trip yields the text prefix whose GBK form fits in maxBytes.
    return fromGbk(toGbkCut(text, maxBytes));
}

} // namespace qor
