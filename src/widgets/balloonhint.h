// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QPolygon>
#include <QTimer>
#include <QWidget>

namespace qor {

// The balloon hint a chat window pops up next to a button: a frameless,
// mouse-transparent tool window that never takes the focus, with a tail
// pointing at the button, hidden after its display time. Lives on the GUI
// thread.
class TUserHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit TUserHintWindow(QWidget *parent = nullptr);

    void SetBalloonTime(int ms); // below 2 counts as 1 ms
    int balloonTime() const;
    void setColour(const QColor &c); // default RGB(255, 255, 128)

    // Body bottom 10 px above point, its left edge offset px left of it.
    void ShowBalloon(const QPoint &point, int offset, const QIcon &icon, const QString &text);
    void ShowBalloonRect(const QRect &body, const QPoint &point, const QIcon &icon, const QString &text);
    void HideBalloon();

    QSize MeasureBalloon(const QString &text, bool withIcon) const;
    // The outline in window coordinates (with a tail when the point lies below the body and within it).
    const QPolygon &outline() const { return m_outline; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QTimer m_timer;
    QColor m_colour;
    QPolygon m_outline;
    QPixmap m_bitmap;
    QString m_text;
};

} // namespace qor
