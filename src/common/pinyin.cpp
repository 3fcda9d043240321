// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/pinyin.h"
#include "common/commonlog.h"

Q_LOGGING_CATEGORY(lcCommon, "qor.common", QtWarningMsg)

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

namespace qor {

namespace {

// Names come from the network: keep the cache bounded.
constexpr qsizetype kCacheLimit = 20000;

struct PinyinState {
    QMutex mutex; // ICU transliterators are not safe for concurrent use
    std::unique_ptr<icu::Transliterator> translit;
    bool tried = false;
    QHash<QString, QString> cache;
};

PinyinState &state()
{
    static PinyinState s;
    return s;
}

// Created on first use: it takes about 0.1 s.
icu::Transliterator *transliterator(PinyinState &s)
{
    if (!s.tried) {
        s.tried = true;
        UErrorCode status = U_ZERO_ERROR;
        s.translit.reset(icu::Transliterator::createInstance("Han-Latin/Names", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            qCWarning(lcCommon, "pinyin: Han-Latin/Names unavailable (%s)", u_errorName(status));
            s.translit.reset();
        }
    }
    return s.translit.get();
}

// The first Latin letter of the reading of the character at [start, limit),
// read in the context of the whole text, since a surname reading applies only
// at the start of a name (单田芳 vs 简单).
QChar initialOf(icu::Transliterator &t, const icu::UnicodeString &text, int32_t start, int32_t limit)
{
    icu::UnicodeString work(text);
    UTransPosition pos{0, work.length(), start, limit};
    UErrorCode status = U_ZERO_ERROR;
    t.transliterate(work, pos, status);
    if (U_FAILURE(status))
        return QChar();
    t.finishTransliteration(work, pos);
    const QString reading = QString(reinterpret_cast<const QChar *>(work.getBuffer()) + start, pos.limit - start)
                                .normalized(QString::NormalizationForm_D); // strips tone marks: ài -> a
    for (const QChar c : reading) {
        if (c >= u'a' && c <= u'z')
            return QChar(c.unicode() - u'a' + u'A');
        if (c >= u'A' && c <= u'Z')
            return c;
    }
    return QChar();
}

QString computeInitials(icu::Transliterator *t, const QString &text)
{
    const icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    QString out;
    for (int32_t i = 0; i < u.length();) {
        const UChar32 cp = u.char32At(i);
        const int32_t next = u.moveIndex32(i, 1);
        if (cp < 0x80) {
            out += QChar(char16_t(cp));
        } else if (t) {
            UErrorCode status = U_ZERO_ERROR;
            if (uscript_getScript(cp, &status) == USCRIPT_HAN && U_SUCCESS(status)) {
                const QChar initial = initialOf(*t, u, i, next);
                if (!initial.isNull())
                    out += initial;
            }
        }
        i = next;
    }
    return out;
}

} // namespace

QString pinyinInitials(const QString &text)
{
    PinyinState &s = state();
    QMutexLocker lock(&s.mutex);
    const auto hit = s.cache.constFind(text);
    if (hit != s.cache.constEnd())
        return *hit;
    const QString initials = computeInitials(transliterator(s), text);
    if (s.cache.size() >= kCacheLimit)
        s.cache.clear();
    s.cache.insert(text, initials);
    return initials;
}

} // namespace qor
