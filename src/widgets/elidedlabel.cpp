// SPDX-License-Identifier: GPL-3.0-or-later
#include "elidedlabel.h"

#include "common/plaintext.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

namespace qor {

TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent)
{
    // Plain text and no wrapping keep the label on one line. The Ignored horizontal policy lets
    // the layout give it any width, whatever the text's length.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void TElidedLabel::setFullText(const QString &text, const QString &suffix)
{
    m_text = text;
    m_suffix = suffix;
    elide();
}

QSize TElidedLabel::minimumSizeHint() const
{
    return QSize(1, QLabel::minimumSizeHint().height());
}

void TElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void TElidedLabel::elide()
{
    const QFontMetrics fm(font());
    // The room for the text is the content width minus the suffix's width, clamped at zero. The
    // suffix therefore always shows whole, even when the text shrinks to nothing.
    const int room = contentsRect().width() - fm.horizontalAdvance(m_suffix);
    const QString shown = fm.elidedText(m_text, Qt::ElideRight, std::max(0, room)) + m_suffix;
    QLabel::setText(shown);
    setToolTip(PlainToolTip(m_text + m_suffix));
}

} // namespace qor
