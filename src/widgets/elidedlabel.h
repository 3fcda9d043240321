// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace qor {

// A one-line plain-text label that never widens its window: text longer than
// the label is cut with "…" (a fixed suffix, such as a status mark, stays whole);
// the whole text is its tooltip.
class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text, const QString &suffix = QString());
    QString fullText() const { return m_text + m_suffix; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_text;
    QString m_suffix;
};

} // namespace qor
