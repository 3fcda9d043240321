// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/content.h"

#include "common/gbk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace qor {

namespace {

// A token "reads as an integer" only as optional sign and decimal digits; a
// number beyond the int range is no integer either.
std::optional<int> tokenNumber(const QString &token)
{
    // Eleven characters is the longest an int can be written, a sign and ten digits as in
    // "-2147483648", so longer tokens are turned down before any parsing.
    if (token.isEmpty() || token.size() > 11)
        return std::nullopt;
    qsizetype i = (token[0] == QLatin1Char('-') || token[0] == QLatin1Char('+')) ? 1 : 0;
    // A bare "+" or "-" has no digits, so it is not a number.
    if (i == token.size())
        return std::nullopt;
    // Only ASCII digits may follow the sign, so tokens such as "12a", "1.5" or a picture path are
    // never numbers.
    for (qsizetype j = i; j < token.size(); ++j)
        if (token[j] < QLatin1Char('0') || token[j] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // toInt still fails on digit strings beyond the int range, for example "99999999999" (eleven
    // digits), and such a token then gives nullopt.
    const int n = token.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString objectText(const QString &token)
{
    // Wraps a token in the marks, so "12" becomes NUL "12" NUL, which ParseContent reads back as
    // one Object segment.
    return kObjectMark + token + kObjectMark;
}

// Returns -1 for any character that is not a hex digit, which makes DecodeStored reject the whole
// group.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

// Walks the content pair of marks by pair of marks: text between pairs becomes Text segments, with
// empty ones skipped, and each pair's inside becomes one Object, even when empty. For example "hi"
// NUL "5" NUL NUL NUL gives Text "hi", Object "5" and Object "".
QList<TContentSegment> ParseContent(const QString &content)
{
    QList<TContentSegment> out;
    auto addText = [&out](const QString &text) {
        if (!text.isEmpty())
            out << TContentSegment{TContentSegment::Kind::Text, text, 1};
    };
    qsizetype pos = 0;
    while (pos < content.size()) {
        const qsizetype open = content.indexOf(kObjectMark, pos);
        if (open < 0) {
            addText(content.mid(pos));
            break;
        }
        addText(content.mid(pos, open - pos));
        const qsizetype close = content.indexOf(kObjectMark, open + 1);
        if (close < 0) {
            // The unmatched mark itself is dropped, and only what follows it is kept.
            addText(content.mid(open + 1)); // an unmatched mark: the rest is text
            break;
        }
        const QString token = content.mid(open + 1, close - open - 1);
        const std::optional<int> n = tokenNumber(token);
        // tokenKind is 2 only for integer tokens outside 0..99999, such as "-1" or "100000"; paths
        // and empty tokens keep 1.
        out << TContentSegment{TContentSegment::Kind::Object, token, (n && (*n < 0 || *n > 99999)) ? 2 : 1};
        pos = close + 1;
    }
    return out;
}

int emoticonOfToken(const QString &token)
{
    const std::optional<int> n = tokenNumber(token);
    // "0", "10000" and any non-integer token give 0.
    return (n && *n >= 1 && *n <= 9999) ? *n : 0;
}

QString EncodeStored(const QString &content)
{
    static const char digits[] = "0123456789ABCDEF";
    // Each GBK byte becomes three characters, so "a" (byte 0x61) becomes "$61"; this is why the
    // output reserves three times the byte count.
    const QByteArray bytes = toGbk(content);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += QLatin1Char('$');
        // High nibble first, then low nibble, as upper-case digits from the table.
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
    }
    return out;
}

QString DecodeStored(const QString &stored)
{
    QByteArray bytes;
    bytes.reserve(stored.size() / 3);
    // The loop stops when fewer than three characters remain, so "$61$6" decodes to "a" and the
    // short tail is lost.
    for (qsizetype i = 0; i + 3 <= stored.size(); i += 3) {
        const int high = hexDigit(stored[i + 1]), low = hexDigit(stored[i + 2]);
        if (stored[i] != QLatin1Char('$') || high < 0 || low < 0)
            return stored;
        bytes += char(high * 16 + low);
    }
    // Bytes are read as GBK only after every group has passed.
    return fromGbk(bytes);
}

QString toRelayForm(const QString &content)
{
    QString out = content;
    return out.replace(kObjectMark, QStringLiteral("#0"));
}

QString fromRelayForm(const QString &relay)
{
    QString out = relay;
    // Every "#0" turns into NUL, including one typed as text, so a content holding a literal "#0"
    // does not come back as it was.
    return out.replace(QStringLiteral("#0"), QString(kObjectMark));
}

QString SummariseContent(const QString &content)
{
    QString out;
    for (const TContentSegment &s : ParseContent(content)) {
        // Empty object tokens add nothing here, while NoticeText still writes a picture label for
        // them.
        if (s.kind == TContentSegment::Kind::Text)
            out += s.text;
        else if (emoticonOfToken(s.text) > 0)
            out += QStringLiteral("[表情]");
        else if (!s.text.isEmpty())
            out += QStringLiteral("[图片]");
    }
    return out;
}

QString PopupSummary(const QString &summary)
{
    // The test is in GBK bytes but the cut is in characters. "你好你好你" is 10 bytes, so it is cut,
    // yet all five characters fit within eight and it becomes "你好你好你...".
    if (toGbk(summary).size() <= 8)
        return summary;
    // Eight characters, a surrogate pair counting as one.
    qsizetype end = 0;
    for (int n = 0; n < 8 && end < summary.size(); ++n)
        end += (summary[end].isHighSurrogate() && end + 1 < summary.size()) ? 2 : 1;
    return summary.left(end) + QStringLiteral("...");
}

QString NoticeText(const QString &content)
{
    QString out = QStringLiteral("消息：");
    for (const TContentSegment &s : ParseContent(content)) {
        if (s.kind == TContentSegment::Kind::Text)
            out += s.text;
        else if (const int k = emoticonOfToken(s.text); k > 0)
            out += QStringLiteral("[表情") + QString::number(k) + QLatin1Char(']');
        else
            out += QStringLiteral("[图片") + s.text + QLatin1Char(']');
    }
    return out;
}

// Builds outgoing and relay side by side. Text goes into both. Codes 0..9999 go into both as
// emoticons, relay with "#0" marks. Codes from 10000 are looked up through fileOfCode, copied into
// the folder, and written into outgoing only, as the path of the copy.
TPreparedContent PrepareForSending(const QString &content, const std::function<QString(int)> &fileOfCode,
                                   const QString &ownMacKey, const QString &sendFaceFolder, const QDateTime &now)
{
    TPreparedContent out;
    QString folder = sendFaceFolder;
    // The trailing '/' lets file names be joined straight onto the folder.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    auto existingFile = [&fileOfCode](int code) {
        // A null fileOfCode, an empty result or a path that is not an existing regular file all
        // give an empty string, which drops the object.
        const QString file = fileOfCode ? fileOfCode(code) : QString();
        return (!file.isEmpty() && QFileInfo(file).isFile()) ? file : QString();
    };
    for (const TContentSegment &s : ParseContent(content)) {
        if (s.kind == TContentSegment::Kind::Text) {
            out.outgoing += s.text;
            out.relay += s.text;
            continue;
        }
        const std::optional<int> code = tokenNumber(s.text);
        // Tokens that are not integers, and negative numbers, leave nothing in either form.
        if (!code || *code < 0)
            continue; // the input box writes object numbers only
        if (*code <= 9999) {
            out.outgoing += objectText(QString::number(*code));
            out.relay += QStringLiteral("#0") + QString::number(*code) + QStringLiteral("#0");
            continue;
        }
        const QString source = existingFile(*code);
        if (source.isEmpty())
            continue;
        // QFile::copy does not create folders, so the folder is made first.
        QDir().mkpath(folder);
        const QFileInfo info(source);
        QString copy;
        if (*code <= 99999) {
            // A custom face keeps its name; one sent before is reused.
            copy = folder + info.fileName();
            // An existing file of the same name counts as the copy. A failed copy drops the
            // object.
            if (!QFileInfo::exists(copy) && !QFile::copy(source, copy))
                continue;
        } else {
            const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
            // The name joins the own key, the time down to milliseconds, the code and the source's
            // suffix, so two pictures sent in the same millisecond still differ by code.
            copy =
                folder + ownMacKey + now.toString(QStringLiteral("yyMMddHHmmsszzz")) + QString::number(*code) + suffix;
            // QFile::copy will not overwrite, so a file of this name is removed first.
            QFile::remove(copy);
            if (!QFile::copy(source, copy))
                continue;
        }
        // The token is the path the receiver asks this client's file server for.
        out.outgoing += objectText(copy);
        // The same file is listed once even when the content holds it twice.
        if (!out.sentFiles.contains(copy))
            out.sentFiles << copy;
    }
    return out;
}

} // namespace qor
