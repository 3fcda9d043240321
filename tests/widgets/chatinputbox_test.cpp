// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/chatinputbox.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Builds the form an inserted object takes in the content: the decimal number with a NUL character
// on each side. For example, object(3) is NUL, '3', NUL, which lets the expected contents be
// written as plain QStrings.
QString object(int number)
{
    return QChar(0) + QString::number(number) + QChar(0);
}

// Characters of the document in an image format, ours or not.
int imagesInDocument(const QTextEdit &box)
{
    // Adds up fragment lengths instead of counting fragments. A fragment that holds several image
    // characters therefore counts each of them.
    int images = 0;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                images += it.fragment().length();
    return images;
}

// Each test gets a new temporary folder holding a 40x30 PNG at `picture`, and a TChatInputBox that
// is shown and has focus.
class ChatInputBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp stops the test if the folder or the PNG cannot be created, because
        // later InsertPictureObject calls need the file.
        ASSERT_TRUE(dir.isValid());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        picture = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(image.save(picture));
        box.show();
        box.setFocus();
    }
    // Sends the text as single key clicks, then drains the event queue. Code replacement runs
    // after the change, so the content can only be read once the queue is empty.
    void type(const QString &text)
    {
        QTest::keyClicks(&box, text);
        QCoreApplication::processEvents(); // codes are replaced right after the change
    }

    QTemporaryDir dir;
    QString picture;
    TChatInputBox box;
};

// Exposes the drop path, which shares the mime handling with paste.
class DropBox : public TChatInputBox {
public:
    using TChatInputBox::insertFromMimeData;
};

} // namespace

// A typed '\n' and a Unicode line separator both come out as "\r\n", and a non-breaking space
// comes out as an ordinary space. objectNumbers lists the numbers in document order: first the
// resource face 1, then the file picture 100000.
TEST_F(ChatInputBox, TheContentWritesObjectsAsNumbersBetweenNulsAndLineBreaksAsCrLf)
{
    box.insertPlainText(QStringLiteral("ab"));
    ASSERT_TRUE(box.InsertPictureObject(QStringLiteral(":/faces/0.gif"), 1));
    box.insertPlainText(QStringLiteral("\ncd"));
    ASSERT_TRUE(box.InsertPictureObject(picture, 100000));
    QTextCursor cursor = box.textCursor();
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("e f") + QChar(QChar::Nbsp) + QStringLiteral("g"));

    EXPECT_EQ(box.ContentFromInputBox(), QStringLiteral("ab") + object(1) + QStringLiteral("\r\ncd") + object(100000) +
                                             QStringLiteral("\r\ne f g"));
    EXPECT_EQ(box.objectNumbers(), (QList<int>{1, 100000}));

    // After clear() no objects are left, and a plain newline still becomes CRLF.
    box.clear();
    box.insertPlainText(QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(box.ContentFromInputBox(), QStringLiteral("line 1\r\nline 2"));
    EXPECT_TRUE(box.objectNumbers().isEmpty());
}

TEST_F(ChatInputBox, ObjectNumbersOfEveryKindRoundTripAndAnUnreadableFileInsertsNothing)
{
    // Numbers up to 105 use the face resource one below the number, so 105 loads
    // ":/faces/104.gif". Larger numbers use the PNG file. Each number must come back unchanged in
    // the content.
    const QList<int> numbers{1, 105, 10000, 10105, 99999, 100000, 123456};
    QString expected;
    for (const int n : numbers) {
        box.insertPlainText(QStringLiteral("x"));
        ASSERT_TRUE(box.InsertPictureObject(n <= 105 ? QStringLiteral(":/faces/%1.gif").arg(n - 1) : picture, n));
        expected += QStringLiteral("x") + object(n);
    }
    EXPECT_EQ(box.objectNumbers(), numbers);
    EXPECT_EQ(box.ContentFromInputBox(), expected);

    // If the file does not exist, InsertPictureObject returns false and adds nothing, so
    // objectNumbers is unchanged.
    EXPECT_FALSE(box.InsertPictureObject(dir.filePath(QStringLiteral("missing.png")), 100001));
    EXPECT_EQ(box.objectNumbers(), numbers);
}

TEST_F(ChatInputBox, InsertingReplacesTheSelection)
{
    box.insertPlainText(QStringLiteral("abcd"));
    QTextCursor cursor = box.textCursor();
    // Selects "bc", from position 1 to 3, so the inserted picture replaces those two characters
    // and leaves "a", the object, then "d".
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    ASSERT_TRUE(box.InsertPictureObject(picture, 100002));
    EXPECT_EQ(box.ContentFromInputBox(), QStringLiteral("a") + object(100002) + QStringLiteral("d"));
}

TEST_F(ChatInputBox, TypedCodesBecomeEmoticonsExceptAfterAnAddress)
{
    const struct {
        const char *typed;
        QString content;
    } cases[] = {
        {"/se", object(3)},
        {"/SE", object(3)},
        {"ab /se!", QStringLiteral("ab ") + object(3) + QStringLiteral("!")},
        {"/ok", object(90)},
        {"/xiaolian/tu", object(1) + object(20)},
        {"http://x/se", QStringLiteral("http://x/se")},
        {"HTTP://x/SE", QStringLiteral("HTTP://x/SE")},
        {"www.y.cn/se", QStringLiteral("www.y.cn/se")},
        {"http://x /se", QStringLiteral("http://x ") + object(3)},
        {"/s e", QStringLiteral("/s e")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Clearing before each case means every content starts empty.
        box.clear();
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(box.ContentFromInputBox(), c.content);
    }
}

TEST_F(ChatInputBox, TextTypedAfterAnEmoticonStaysText)
{
    // The second type() call adds "ok" after the emoticon. The content and the single image show
    // that it stays text.
    type(QStringLiteral("/se"));
    type(QStringLiteral("ok"));
    EXPECT_EQ(box.ContentFromInputBox(), object(3) + QStringLiteral("ok"));
    EXPECT_EQ(imagesInDocument(box), 1);
}

TEST_F(ChatInputBox, PastedHtmlWithImagesEntersAsTextOnly)
{
    // QClipboard takes ownership of the mime data passed to setMimeData, so the test does not
    // delete it.
    auto *mime = new QMimeData;
    // The HTML points an <img> at a real PNG. Paste must keep only the text, insert no image, and
    // not emit bitmapPasted.
    mime->setHtml(QStringLiteral("<p>hi<img src=\"%1\">there</p>").arg(QUrl::fromLocalFile(picture).toString()));
    QApplication::clipboard()->setMimeData(mime);
    QSignalSpy pasted(&box, &TChatInputBox::bitmapPasted);
    box.paste();
    EXPECT_EQ(box.toPlainText(), QStringLiteral("hithere"));
    EXPECT_EQ(imagesInDocument(box), 0);
    EXPECT_TRUE(box.objectNumbers().isEmpty());
    EXPECT_EQ(pasted.count(), 0);
}

TEST_F(ChatInputBox, CtrlVWithABitmapHandsItToTheOwnerAndPastesTheText)
{
    auto *mime = new QMimeData;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    mime->setImageData(image);
    mime->setText(QStringLiteral("caption"));
    QApplication::clipboard()->setMimeData(mime);

    QSignalSpy pasted(&box, &TChatInputBox::bitmapPasted);
    // The owner inserts the bitmap as a picture when told.
    QObject::connect(&box, &TChatInputBox::bitmapPasted, &box, [&] { box.InsertPictureObject(picture, 100000); });
    // Ctrl+V is sent as a key event, so it goes through the keyboard path rather than a direct
    // paste() call.
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pasted.count(), 1);
    EXPECT_EQ(box.ContentFromInputBox(), object(100000) + QStringLiteral("caption"));
    EXPECT_EQ(imagesInDocument(box), 1);
}

// This is not a fixture test, so the box is never shown. Dropped data carrying an image emits no
// bitmapPasted and inserts no image, only its text.
TEST(ChatInputBoxDrop, ADroppedImageIsIgnoredAndItsTextKept)
{
    DropBox box;
    QSignalSpy pasted(&box, &TChatInputBox::bitmapPasted);
    QMimeData mime;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    mime.setImageData(image);
    mime.setText(QStringLiteral("dropped"));
    box.insertFromMimeData(&mime);
    EXPECT_EQ(pasted.count(), 0);
    EXPECT_EQ(box.ContentFromInputBox(), QStringLiteral("dropped"));
    EXPECT_EQ(imagesInDocument(box), 0);
}
