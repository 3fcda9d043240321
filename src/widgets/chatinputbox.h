// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QTextEdit>

class QMovie;
class QTextCursor;

namespace qor {

// The chat input box: rich text in which emoticons and pictures are image
// objects carrying their object number (1..105 built-in, 10000..99999 custom
// faces, from 100000 pictures). Typed emoticon codes turn into emoticons as
// they are typed; GIFs animate. Lives on the GUI thread.
class TChatInputBox : public QTextEdit {
    Q_OBJECT
public:
    explicit TChatInputBox(QWidget *parent = nullptr);

    // Embeds the picture file at the caret (replacing the selection) as an
    // object with that number; false (nothing inserted) when it cannot be read.
    bool InsertPictureObject(const QString &file, int objectNumber);
    // The content: text with each object written as NUL + number + NUL, CR LF line breaks.
    QString ContentFromInputBox() const;
    // The number of objects and their numbers, in order.
    QList<int> objectNumbers() const;
    // At most max characters (an object counts as one) can be typed, pasted
    // or inserted; 0: no limit.
    void setMaxLength(int max) { m_maxLength = max; }
    int maxLength() const { return m_maxLength; }
    int length() const;
    // Replaces typed emoticon codes (outside words holding "HTTP:/" or "WWW.").
    void replaceTypedCodes();

signals:
    // Ctrl+V with a bitmap on the clipboard: the owner saves it and inserts it as a picture.
    void bitmapPasted();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    int roomFor(const QTextCursor &cursor) const;
    bool insertObject(QTextCursor &cursor, const QString &file, int objectNumber);
    void scheduleReplace();
    void pruneMovies();

    QHash<QString, QMovie *> m_movies;
    int m_maxLength = 0;
    bool m_replacing = false;
    bool m_replacePending = false;
    int m_serial = 0;
};

} // namespace qor
