// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/chatinputbox.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

namespace qor {

// The emoticon picker: one borderless pop-up for the whole program. Page 0
// holds the 105 built-in faces, further pages the custom faces of
// face/DefinedFace (loaded one per 100 ms after start). A click inserts the
// face into the target input box and closes the picker; losing activation
// closes it too. It also keeps the table of pictures inserted into input
// boxes, so their numbers map back to files when a message is sent. Lives on
// the GUI thread.
class TFrmFace : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 30, kCellHeight = 29, kColumns = 15, kRows = 7;
    static constexpr int kFirstCustomCode = 10000, kFirstPictureCode = 100000;

    explicit TFrmFace(QWidget *parent = nullptr);
    ~TFrmFace() override;

    // The one picker of the program; the main window makes it at start-up.
    static TFrmFace &instance();

    void setTargetEdit(TChatInputBox *edit) { m_target = edit; }
    TChatInputBox *targetEdit() const { return m_target; }
    // Shows the picker with its left edge 100 px left of windowLeft (kept on
    // the screen) and its bottom at bottomY.
    void showAt(int windowLeft, int bottomY);

    // Loads one picture onto the next free custom cell; false when it cannot be
    // read. A file already on a page (or waiting to be loaded) gets no second cell.
    bool AddCustomFace(const QString &file);
    // pictureFlag: register the file in the picture table under 100000 + n
    // (non-GIF/BMP shown through a temporary BMP). Nothing when the file is missing.
    bool InsertPicture(TChatInputBox *editor, const QString &file, bool pictureFlag, int code = 0);
    // Ctrl+V: a clipboard bitmap is saved in Temp and inserted as a picture.
    bool PasteFromClipboard(TChatInputBox *editor);
    // 10000..99999: the custom face file; from 100000: the inserted picture; else empty.
    QString FileOfCode(int code) const;

    int pageCount() const { return m_pages.size(); }
    int pageIndex() const { return m_pageIndex; }
    void showPage(int index);
    // Cell (1-based on the shown page) under a point of the page, 0 for none.
    int hoverCell() const { return m_hoverCell; }
    // Simulates a click on a page point (tests drive the picker with it too).
    void clickAt(const QPoint &pagePoint);
    // Files still waiting to be loaded as custom faces.
    int pendingFaces() const { return m_pendingFaces.size(); }

protected:
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *) override;
    bool eventFilter(QObject *, QEvent *) override;

private:
    struct Page {
        QImage image;
        int base = 0;
    };
    void addFacePage(const QImage &image, bool withFreeCells);
    void updatePageLabel();
    void hoverAt(const QPoint &pagePoint);
    void leave();
    QString fileOfNumber(int number, int *code) const;
    void loadNextPendingFace();
    void renderPage();
    void showHint(int face, int row, int column);
    void showPreview(const QString &file, const QPoint &pagePoint);
    void hidePreview();
    // Inserts file (shown through a temporary BMP unless GIF or BMP) into editor.
    bool insertShown(TChatInputBox *editor, const QString &file, int code);

    QPointer<TChatInputBox> m_target;
    QList<Page> m_pages;
    int m_pageIndex = 0;
    int m_hoverCell = 0;
    int m_lastHint = 0;
    QList<QPair<int, int>> m_freeCells; // page index, code
    QStringList m_pendingFaces;
    QHash<int, QString> m_customFaceFiles;
    QStringList m_insertedPictures;
    QTimer m_timer;
    QWidget *RzPanel1 = nullptr;
    QLabel *m_hint = nullptr;
    QMovie *m_previewMovie = nullptr;
    QLabel *ImageDefault = nullptr;
    QLabel *Lbl_Page = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *But_Up = nullptr;
    QPushButton *But_Down = nullptr;
};

} // namespace qor
