// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/core/sharetext.h"

#include "common/gbk.h"
#include "common/messagetypes.h"
#include "transport/core/payloadcodec.h"

#include <cfenv>
#include <cmath>

namespace qor::sharing {

namespace {
const QChar kQuote(u'"');
const QChar kBar(u'|');
const QString kFieldEnd = QStringLiteral("\"|\"");
} // namespace

// The order defines the tags: indexes 0 to 3 become tags 1 to 4, and the fifth entry shares tag 5
// with anything unknown.
const QStringList &categories()
{
    static const QStringList c{QStringLiteral("办公共享"), QStringLiteral("软件共享"), QStringLiteral("音乐共享"),
                               QStringLiteral("游戏共享"), QStringLiteral("其他共享")};
    return c;
}

const QString &otherCategory()
{
    return categories().at(4);
}

// An unknown or empty category becomes the fifth category; any of the first four is returned
// unchanged.
QString normalisedCategory(const QString &category)
{
    return categoryTag(category) == 5 ? otherCategory() : category;
}

int categoryTag(const QString &category)
{
    const int at = int(categories().indexOf(category));
    // indexOf gives -1 for an unknown text and 4 for the fifth category. Both fail the test and
    // give 5.
    return at >= 0 && at < 4 ? at + 1 : 5;
}

// The limits are 2^30, 2^20 and 2^10 bytes, and fractions are taken in double with two decimals.
// For example, 1536 gives "1.50K", 1023 gives "1023B" and 1048576 gives "1.00M".
QString sizeText(qint64 bytes)
{
    const double b = double(bytes);
    if (bytes >= 1073741824)
        return QString::number(b / 1073741824.0, 'f', 2) + u'G';
    if (bytes >= 1048576)
        return QString::number(b / 1048576.0, 'f', 2) + u'M';
    if (bytes < 1024)
        return QString::number(bytes) + u'B';
    return QString::number(b / 1024.0, 'f', 2) + u'K';
}

// A zero or negative total gives 0. Otherwise 1 of 8 is 12.5 and rounds to 12, while 3 of 8 is
// 37.5 and rounds to 38. The caller's rounding mode is restored afterwards. The clamp turns more
// received than total into 100 and a negative amount into 0.
int progressPercent(qint64 received, qint64 total)
{
    if (total <= 0)
        return 0;
    // nearbyint rounds in the current mode, which is to nearest, ties to even.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double p = std::nearbyint(double(received) / double(total) * 100.0);
    std::fesetround(saved);
    return int(qBound(0.0, p, 100.0));
}

bool isFolderPath(const QString &path)
{
    return path.endsWith(u'\\');
}

QString shareName(const QString &path)
{
    QString p = path;
    // Trailing separators of either kind are dropped, keeping at least one character. The name
    // starts after the last separator of either kind. For example, "D:\music\album\" gives
    // "album", "C:/a/b.txt" gives "b.txt", and a lone "\" gives "".
    while (p.size() > 1 && (p.endsWith(u'\\') || p.endsWith(u'/')))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(u'/'), p.lastIndexOf(u'\\'));
    return p.mid(cut + 1);
}

QString typeText(const QString &path)
{
    return isFolderPath(path) ? QStringLiteral("目录") : QStringLiteral("文件");
}

// The 4 bytes hold the text's count in front of the text.
int maxCatalogueBytes()
{
    // A text message: header record, the text's count, the text.
    return transport::kMaxBodySize - kMsgHeaderSize - 4;
}

namespace {

// Inner quotes are doubled and the field is closed with quote, bar, quote. For example, a"b
// becomes a""b"|".
QString field(const QString &value)
{
    QString v = value;
    v.replace(kQuote, QStringLiteral("\"\""));
    return v + kFieldEnd;
}

QString entryText(const CatalogueEntry &e)
{
    return field(e.category) + field(e.sizeText) + field(e.path);
}

} // namespace

QString buildCatalogueText(const QList<CatalogueEntry> &entries)
{
    // The text opens with one quote, and each field's terminator opens the next field. One entry
    // X, 1K, C:\f gives "X"|"1K"|"C:\f"|" with a dangling quote at the end. An empty list gives
    // just the quote.
    QString text(kQuote);
    for (const CatalogueEntry &e : entries)
        text += entryText(e);
    return text;
}

QString buildCatalogueText(const QList<CatalogueEntry> &entries, int maxBytes, int *listed)
{
    // Newest first until the next one would not fit; then in the stored order.
    qsizetype bytes = 1;
    qsizetype first = entries.size();
    while (first > 0) {
        const qsizetype more = toGbk(entryText(entries.at(first - 1))).size();
        if (bytes + more > maxBytes)
            break;
        bytes += more;
        --first;
    }
    if (listed)
        *listed = int(entries.size() - first);
    return buildCatalogueText(entries.mid(first));
}

QList<CatalogueEntry> parseCatalogueText(const QString &text, int maxEntries)
{
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The cap allows one field more than maxEntries full threes, which leaves room for the empty
    // field made by the dangling final quote. For example, "X"|"1K"|"C:\f"|" yields the fields X,
    // 1K, C:\f and an empty one.
    while (i < n && fields.size() < qsizetype(maxEntries) * 3 + 1) {
        QString f;
        if (text.at(i) == kQuote) {
            ++i;
            while (i < n) {
                if (text.at(i) == kQuote) {
                    // A doubled quote inside a quoted field stands for one quote. A lone quote
                    // ends the quoted part.
                    if (i + 1 < n && text.at(i + 1) == kQuote) {
                        f += kQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f += text.at(i++);
            }
            // Anything between the closing quote and the delimiter belongs to the field.
            while (i < n && text.at(i) != kBar)
                f += text.at(i++);
        } else {
            while (i < n && text.at(i) != kBar)
                f += text.at(i++);
        }
        fields << f;
        if (i < n && text.at(i) == kBar)
            ++i;
    }
    QList<CatalogueEntry> entries;
    // Only complete threes become entries, so the trailing empty field, or any incomplete three,
    // is dropped.
    for (qsizetype k = 0; k + 2 < fields.size() && entries.size() < maxEntries; k += 3)
        entries.append({fields.at(k), fields.at(k + 1), fields.at(k + 2)});
    return entries;
}

} // namespace qor::sharing
