// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>
#include <QValidator>

class QLineEdit;
class QPlainTextEdit;

namespace qor {

// Fields whose text travels in a fixed wire field are limited where the user
// types them by the wire's measure (GBK bytes), so a colleague sees what was
// typed: an edit that would overflow keeps only what fits of the characters
// just typed or pasted, and a character is never cut in half.

// Units one character takes (a surrogate pair is one character).
using CharSize = int (*)(QStringView ch);
int oneUnit(QStringView ch);
int gbkBytes(QStringView ch);

// text after an edit made to fit max units: characters before cursor (the
// ones typed last) go first, then characters from the end; cursor follows.
QString fitEditedText(const QString &text, int &cursor, int max, CharSize size);

// A line edit validator that fits the text into maxBytes GBK bytes, after an
// optional inner validator (which it does not own) has accepted it.
class TGbkLengthValidator : public QValidator {
    Q_OBJECT
public:
    TGbkLengthValidator(int maxBytes, QObject *parent, const QValidator *inner = nullptr);
    State validate(QString &input, int &pos) const override;
    int maxBytes() const { return m_maxBytes; }

private:
    int m_maxBytes;
    const QValidator *m_inner;
};

// Limits a field to maxBytes GBK bytes, keeping a validator it already has.
void limitGbkBytes(QLineEdit *edit, int maxBytes);
void limitGbkBytes(QPlainTextEdit *memo, int maxBytes);
// Limits a memo to max units of size.
void limitText(QPlainTextEdit *memo, int max, CharSize size);

} // namespace qor
