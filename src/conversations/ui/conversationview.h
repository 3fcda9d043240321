// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversations/core/conversationmodel.h"

#include <QPointer>
#include <QTextBrowser>

#include <deque>

class QAction;
class QMenu;
class QTextCursor;

namespace qor {

// A conversation as rich text: the messages of a TConversationModel appended
// at the end as the model grows, and dropped from the top as the model drops
// them, so the page stays as bounded as the model. It never navigates: links
// open in the desktop's browser and a pressed picture becomes the selected
// picture the view menu acts on. Keys are limited to copying and selecting
// all. Lives on the GUI thread.
class TConversationView : public QTextBrowser {
    Q_OBJECT
public:
    // Within this many pixels of the bottom the view counts as at its end.
    static constexpr int kEndSlack = 10;

    explicit TConversationView(QWidget *parent = nullptr);

    // Shows model's rows and follows it; not owned. Null empties the view.
    void setModel(TConversationModel *model);
    TConversationModel *model() const { return m_model; }

    // What a click on a link or picture in the view does (the navigation hook).
    void navigate(const QString &target);
    // The full path of the picture last pressed; empty when none.
    QString selectedPicture() const { return m_selectedPicture; }
    void setSelectedPicture(const QString &file) { m_selectedPicture = file; }

    // Messages the page holds: appended since it was last emptied, less those
    // the model dropped since (these leave in batches of a tenth of its cap).
    int shownRows() const { return int(m_rows.size()); }
    bool atEnd() const;
    void scrollToEnd();

    // The view menu's commands.
    void copySelection();
    void clearView();
    void savePictureAs();
    void addCustomFace();
    QMenu *viewMenu() const { return m_menu; }
    // Shows the two picture items only when a picture is selected.
    void prepareMenu();

    // The picture shown while a picture is being fetched, and for one that failed.
    static QImage waitingPicture();
    static QImage missingPicture();

signals:
    // The view menu was opened over this view.
    void menuOpened();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    // One message on the page.
    struct TShownRow {
        int blocks = 0;       // paragraphs it took
        bool waiting = false; // shown with pictures still being fetched
    };

    void appendRows(int first, int last);
    // Returns the paragraphs the row took.
    int insertRow(QTextCursor &c, const QString &html);
    void modelRowsRemoved(int first, int last);
    void dropShownRows(int first, int count);
    void clearPage();
    void showArrivedPicture(const QString &name, const QString &localFile);
    QString pictureAt(const QPoint &viewportPos) const;

    QPointer<TConversationModel> m_model;
    QString m_selectedPicture;
    QString m_pressedAnchor;
    std::deque<TShownRow> m_rows;
    // The model's first rows that the page does not show (emptied by the user).
    int m_hiddenRows = 0;
    // The page's first rows that the model has dropped, still to be removed.
    int m_droppedRows = 0;
    // Where a message's HTML is parsed before its paragraphs are copied in.
    QTextDocument *m_parsed = nullptr;
    bool m_followEnd = true;
    QMenu *m_menu = nullptr;
    QAction *nCopy = nullptr;
    QAction *nSelectAll = nullptr;
    QAction *nClear = nullptr;
    QAction *m_pictureSeparator = nullptr;
    QAction *nSavePicture = nullptr;
    QAction *nAddFace = nullptr;
};

} // namespace qor
