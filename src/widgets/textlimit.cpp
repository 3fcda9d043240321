// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/textlimit.h"

#include "common/gbk.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>

namespace qor {

namespace {

// Length of the character starting at i: a whole surrogate pair or one unit.
qsizetype charLength(const QString &text, qsizetype i)
{
    // A high surrogate at the end of the text, or one not followed by a low surrogate, counts as a
    // character of its own.
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

qsizetype charLengthBefore(const QString &text, qsizetype end)
{
    return end >= 2 && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate() ? 2 : 1;
}

} // namespace

int oneUnit(QStringView)
{
    return 1;
}

// ASCII counts as one byte without any conversion; any other character counts as the size of its
// toGbk result.
int gbkBytes(QStringView ch)
{
    if (ch.size() == 1 && ch.at(0).unicode() < 0x80)
        return 1;
    return int(toGbk(ch.toString()).size());
}

// If the whole text fits, it is returned unchanged and cursor is left as it is.
QString fitEditedText(const QString &text, int &cursor, int max, CharSize size)
{
    int total = 0;
    for (qsizetype i = 0; i < text.size(); i += charLength(text, i))
        total += size(QStringView(text).mid(i, charLength(text, i)));
    if (total <= max)
        return text;
    QString out = text;
    qsizetype at = std::clamp<qsizetype>(cursor, 0, out.size());
    // Takes characters off just before the cursor. For example, with max 4 and "ab中文" (1+1+2+2 = 6
    // bytes) and the cursor at 4, 文 is removed, leaving "ab中" at 4 bytes with the cursor at 3.
    while (total > max && at > 0) {
        const qsizetype len = charLengthBefore(out, at);
        total -= size(QStringView(out).mid(at - len, len));
        out.remove(at - len, len);
        at -= len;
    }
    // When the cursor reaches 0 and the text is still too long, characters are chopped from the
    // end.
    while (total > max && !out.isEmpty()) {
        const qsizetype len = charLengthBefore(out, out.size());
        total -= size(QStringView(out).right(len));
        out.chop(len);
    }
    // The cursor is kept within the shortened text.
    cursor = int(qMin(at, out.size()));
    return out;
}

TGbkLengthValidator::TGbkLengthValidator(int maxBytes, QObject *parent, const QValidator *inner)
    : QValidator(parent), m_maxBytes(maxBytes), m_inner(inner)
{
}

QValidator::State TGbkLengthValidator::validate(QString &input, int &pos) const
{
    // The inner validator runs first; when it answers Invalid, that answer is returned without any
    // fitting.
    const State inner = m_inner ? m_inner->validate(input, pos) : Acceptable;
    if (inner == Invalid)
        return Invalid;
    // The inner validator's state is returned even when text was cut, so a cut never rejects an
    // edit on its own.
    input = fitEditedText(input, pos, m_maxBytes, gbkBytes);
    return inner;
}

void limitGbkBytes(QLineEdit *edit, int maxBytes)
{
    // Every character takes at least one byte: the character limit can stay as a bound.
    edit->setMaxLength(maxBytes);
    // The new validator is parented to the edit, which deletes it, and it wraps the validator the
    // edit already had.
    edit->setValidator(new TGbkLengthValidator(maxBytes, edit, edit->validator()));
}

void limitText(QPlainTextEdit *memo, int max, CharSize size)
{
    // setPlainText raises textChanged again. The second run finds that the text fits and returns,
    // so the handler does not loop.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, max, size] {
        const QString text = memo->toPlainText();
        int at = memo->textCursor().position();
        const QString fitted = fitEditedText(text, at, max, size);
        // Fitting only ever removes characters, so an unchanged length means the text was not cut.
        if (fitted.size() == text.size())
            return;
        memo->setPlainText(fitted);
        QTextCursor c = memo->textCursor();
        c.setPosition(at);
        memo->setTextCursor(c);
    });
}

void limitGbkBytes(QPlainTextEdit *memo, int maxBytes)
{
    limitText(memo, maxBytes, gbkBytes);
}

} // namespace qor
