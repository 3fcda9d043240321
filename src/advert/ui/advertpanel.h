// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QTextBrowser>
#include <QUrl>

namespace qor {

class TAdvertService;
class TUpdateListFetch;

// `wbDef`: the advertising panel at the top of a chat window, 181 x 34. It
// picks what to show once, when the window is made: a downloaded
// advertisement leading to its billing page, or the built-in one leading to
// the product's web site (no link when none is set). A click opens the target
// in the browser. Lives on the GUI thread.
class TAdvertPanel : public QLabel {
    Q_OBJECT
public:
    static constexpr int kWidth = 181, kHeight = 34;

    explicit TAdvertPanel(const TAdvertService &adverts, QWidget *parent = nullptr);

    const QUrl &target() const { return m_target; }
    bool builtIn() const { return m_builtIn; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QUrl m_target;
    bool m_builtIn = true;
};

// `WebBrowser1`: the online advertising page of the one-to-one chat window,
// 180 x 150, without a border; hidden when no page is set or it cannot be
// fetched. Its links open in the browser. The page comes from a server: it
// shows only the program's own pictures (qrc:) and small inline ones (data:),
// nothing it names is read from disk. Lives on the GUI thread.
class TAdvertPage : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr int kWidth = 180, kHeight = 150;
    static constexpr qint64 kMaxPageBytes = 256 * 1024;
    static constexpr qint64 kMaxInlinePictureBytes = 256 * 1024;
    static constexpr int kMaxInlinePictureSide = 2048;

    explicit TAdvertPage(const TAdvertService &adverts, QWidget *parent = nullptr);

    bool loaded() const { return m_loaded; }

signals:
    void pageLoaded();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QUrl m_page;
    TUpdateListFetch *m_fetch = nullptr;
    bool m_loaded = false;
};

} // namespace qor
