// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/chatinputbox.h"

#include "conversations/core/emoticons.h"
#include "qorresources.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMovie>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <utility>

namespace qor {

namespace {

// U+FFFC stands for an inline image in the document's text.
constexpr QChar kObjectChar = QChar::ObjectReplacementCharacter;
// Image formats that carry this property are the box's own objects, and the property's value is
// the object number.
constexpr int kNumberProperty = QTextFormat::UserProperty;

bool isObjectFormat(const QTextCharFormat &format)
{
    // An image without the number property, one not inserted through insertObject, is not an
    // object.
    return format.isImageFormat() && format.hasProperty(kNumberProperty);
}

bool isWordBreak(QChar c)
{
    // These characters end a word for inAddressWord: spaces, no-break spaces, paragraph and line
    // separators, CR and LF.
    return c == QLatin1Char(' ') || c == QChar::Nbsp || c == QChar::ParagraphSeparator || c == QChar::LineSeparator ||
           c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// A typed code right after an address ("http://x/se", "www.y/se") is part of the address.
bool inAddressWord(const QString &text, int codePos)
{
    int start = codePos;
    while (start > 0 && !isWordBreak(text.at(start - 1)))
        --start;
    const QString word = text.mid(start, codePos - start + 1);
    return word.contains(QLatin1String("HTTP:/"), Qt::CaseInsensitive) ||
           word.contains(QLatin1String("WWW."), Qt::CaseInsensitive);
}

// Calls f(number) for each object and f2(text) for each run of text, in document order.
template <typename Object, typename Text> void walk(const QTextDocument *doc, Object onObject, Text onText)
{
    // Blocks are joined with CRLF, never after the last one, so the content has no trailing line
    // break.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin())
            onText(QStringLiteral("\r\n"));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const bool object = isObjectFormat(fragment.charFormat());
            // intProperty gives 0 when the property is absent, but the number is used only when
            // object is true.
            const int number = fragment.charFormat().intProperty(kNumberProperty);
            QString run;
            // Per character: text typed after an object may carry the object's format.
            for (const QChar c : fragment.text()) {
                // Pending text is flushed before each object so that document order is kept; a
                // U+FFFC without an object format is dropped.
                if (c == kObjectChar) {
                    if (!run.isEmpty())
                        onText(std::exchange(run, QString()));
                    if (object)
                        onObject(number);
                } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
                    run += QStringLiteral("\r\n");
                } else if (c == QChar::Nbsp) {
                    // No-break spaces become plain spaces in the output.
                    run += QLatin1Char(' ');
                } else {
                    run += c;
                }
            }
            if (!run.isEmpty())
                onText(run);
        }
    }
}

} // namespace

TChatInputBox::TChatInputBox(QWidget *parent) : QTextEdit(parent)
{
    initResources(); // the built-in emoticon pictures
    setAcceptRichText(false);
    // Removals drop animations whose pictures are gone; additions queue a search for typed
    // emoticon codes.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed > 0)
            pruneMovies();
        if (added > 0)
            scheduleReplace();
    });
}

int TChatInputBox::length() const
{
    // characterCount includes the final paragraph mark, so an empty box has length 0.
    return document()->characterCount() - 1; // the document's closing paragraph mark
}

int TChatInputBox::roomFor(const QTextCursor &cursor) const
{
    // This is the room left if the selection is replaced. For example, with limit 100, length 98
    // and 3 characters selected, it is 100 - 98 + 3 = 5.
    return m_maxLength - length() + (cursor.selectionEnd() - cursor.selectionStart());
}

void TChatInputBox::keyPressEvent(QKeyEvent *e)
{
    // Typing stops at the limit; keys that do not add text still work.
    const bool adds =
        !e->text().isEmpty() && (e->text().at(0).isPrint() || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter);
    // An m_maxLength of 0 or less means no limit; otherwise a key whose text will not fit is
    // refused with a beep.
    if (m_maxLength > 0 && adds && roomFor(textCursor()) < e->text().size()) {
        QApplication::beep();
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void TChatInputBox::inputMethodEvent(QInputMethodEvent *e)
{
    if (m_maxLength > 0 && !e->commitString().isEmpty()) {
        // The commit text is cut to the remaining room while the preedit is kept, so composition
        // continues. For example, with room 2, a four-character commit inserts its first 2
        // characters.
        const int room = qMax(0, roomFor(textCursor()));
        if (room < e->commitString().size()) {
            QInputMethodEvent cut(e->preeditString(), e->attributes());
            cut.setCommitString(e->commitString().left(room), e->replacementStart(), e->replacementLength());
            QTextEdit::inputMethodEvent(&cut);
            return;
        }
    }
    QTextEdit::inputMethodEvent(e);
}

bool TChatInputBox::InsertPictureObject(const QString &file, int objectNumber)
{
    QTextCursor cursor = textCursor();
    // A picture takes one character of the limit.
    if (m_maxLength > 0 && roomFor(cursor) < 1)
        return false;
    if (!insertObject(cursor, file, objectNumber))
        return false;
    // The cursor now sits after the picture; making it the edit cursor lets typing continue there.
    setTextCursor(cursor);
    ensureCursorVisible();
    viewport()->update();
    return true;
}

bool TChatInputBox::insertObject(QTextCursor &cursor, const QString &file, int objectNumber)
{
    QImageReader reader(file);
    // Only the first frame is read here; a file that fails to decode inserts nothing.
    const QImage first = reader.read();
    if (first.isNull())
        return false;

    // A name of its own per object: each GIF animates independently.
    const QString name = QStringLiteral("qorobject:%1").arg(++m_serial);
    QTextDocument *doc = document();
    // Registering the first frame under the name is all a still picture needs.
    doc->addResource(QTextDocument::ImageResource, QUrl(name), first);
    if (reader.supportsAnimation()) {
        auto *movie = new QMovie(file, QByteArray(), this);
        // A file with exactly one frame has nothing to animate, so its movie is deleted; a frame
        // count of 0 still animates.
        if (movie->isValid() && movie->frameCount() != 1) {
            connect(movie, &QMovie::frameChanged, this, [this, movie, name] {
                // Each frame replaces the resource under the same name and repaints the viewport,
                // so the picture in the text changes with it.
                document()->addResource(QTextDocument::ImageResource, QUrl(name), movie->currentImage());
                viewport()->update();
            });
            // Movies are kept by name so pruneMovies can drop those whose picture has left the
            // document.
            m_movies.insert(name, movie);
            movie->start();
        } else {
            delete movie;
        }
    }

    QTextCharFormat textFormat = cursor.charFormat();
    // Next to a picture, the cursor's format is the picture's own, so a blank text format is used
    // instead.
    if (textFormat.isImageFormat())
        textFormat = QTextCharFormat();
    QTextImageFormat format;
    format.setName(name);
    format.setProperty(kNumberProperty, objectNumber);
    cursor.insertImage(format); // replaces the selection
    // Typing on after the object should not inherit its format.
    cursor.setCharFormat(textFormat);
    return true;
}

QString TChatInputBox::ContentFromInputBox() const
{
    QString content;
    walk(
        document(),
        [&](int number) {
            // Each object becomes NUL, its decimal number, then NUL. For example, "hi" followed by
            // object 12 gives "hi", NUL, "12", NUL.
            content += QChar(0);
            content += QString::number(number);
            content += QChar(0);
        },
        [&](const QString &text) { content += text; });
    return content;
}

QList<int> TChatInputBox::objectNumbers() const
{
    QList<int> numbers;
    walk(
        document(), [&](int number) { numbers.append(number); }, [](const QString &) {});
    return numbers;
}

void TChatInputBox::scheduleReplace()
{
    // Only one queued pass runs at a time; changes made by replaceTypedCodes itself do not queue
    // another.
    if (m_replacing || m_replacePending)
        return;
    // Not inside the change itself: the editor (or its undo stack) may still be mid-edit.
    m_replacePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_replacePending = false;
            replaceTypedCodes();
        },
        Qt::QueuedConnection);
}

void TChatInputBox::replaceTypedCodes()
{
    if (m_replacing)
        return;
    QTextDocument *doc = document();
    // toRawText keeps one character per position, including U+FFFC and separators, so string
    // indexes map directly to cursor positions.
    QString text = doc->toRawText(); // indexes are document positions
    // Without a '/' in the text, no code is searched for.
    if (!text.contains(QLatin1Char('/')))
        return;
    m_replacing = true;
    for (const Emoticon &emoticon : builtinEmoticons()) {
        const QString code = QString::fromLatin1(emoticon.code);
        int from = 0;
        // The search is case-insensitive and resumes one past each match; after a replacement the
        // text is re-read, because the code has shrunk to one character.
        for (int pos; (pos = text.indexOf(code, from, Qt::CaseInsensitive)) >= 0;) {
            from = pos + 1;
            // Codes that are part of a web address stay as typed.
            if (inAddressWord(text, pos))
                continue;
            QTextCursor cursor(doc);
            cursor.setPosition(pos);
            cursor.setPosition(pos + code.size(), QTextCursor::KeepAnchor);
            // If the picture fails to load, the code stays as text and the search moves on.
            if (insertObject(cursor, emoticonResource(emoticon.number), emoticon.number))
                text = doc->toRawText();
        }
    }
    m_replacing = false;
}

void TChatInputBox::pruneMovies()
{
    if (m_movies.isEmpty())
        return;
    QSet<QString> shown;
    // Collects the names of all images still in the document.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isImageFormat())
                shown.insert(f.toImageFormat().name());
    for (auto it = m_movies.begin(); it != m_movies.end();) {
        if (shown.contains(it.key())) {
            ++it;
        } else {
            // The movie is deleted through the event loop, and its map entry is erased at once.
            it.value()->deleteLater();
            it = m_movies.erase(it);
        }
    }
}

bool TChatInputBox::canInsertFromMimeData(const QMimeData *source) const
{
    // Images are accepted so that a pasted bitmap reaches insertFromMimeData.
    return source && (source->hasImage() || source->hasText() || source->hasHtml());
}

void TChatInputBox::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    // Only Ctrl+V hands a bitmap on (the owner stores it and inserts it as a picture);
    // a dropped image is ignored.
    if (source->hasImage() && source == QGuiApplication::clipboard()->mimeData())
        emit bitmapPasted();
    // Only text enters from outside: a foreign <img> would be an object without a number.
    QString text;
    // Plain text is preferred; HTML is reduced to plain text, so formatting and images never
    // enter.
    if (source->hasText())
        text = source->text();
    else if (source->hasHtml())
        text = QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    // Object characters and CRs are removed, so pasted text cannot fake an object, and CRLF
    // becomes one line break.
    text.remove(kObjectChar);
    text.remove(QLatin1Char('\r'));
    QTextCursor cursor = textCursor();
    if (m_maxLength > 0)
        text.truncate(qMax(0, roomFor(cursor)));
    if (text.isEmpty())
        return;
    QTextCharFormat format = cursor.charFormat();
    // As in insertObject, pasted text does not take a neighbouring picture's format.
    if (format.isImageFormat())
        format = QTextCharFormat();
    cursor.insertText(text, format);
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace qor
