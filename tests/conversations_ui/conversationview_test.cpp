// SPDX-License-Identifier: GPL-3.0-or-later
// The conversation view on a model of its own: appending, following the end,
// pictures arriving late, picture presses.
#include "testsupport.h"

#include "common/datafolders.h"
#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/ui/conversationview.h"

#include "qorresources.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

// Fixture: a shown 320x200 view over a model keyed on one MAC, inside a temporary data root.
class ConversationViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initResources();
        root = std::make_unique<TempDataRoot>();
        // The receive folder must exist because tests save arrived pictures into it, and the view
        // reads pictures from it.
        QDir().mkpath(paths::receiveFaceFolder());
        ctx = {paths::sendFaceFolder(), paths::receiveFaceFolder()};
        view.resize(320, 200);
        view.setModel(&model);
        view.show();
    }
    // Builds a row from peer 乙 with its HTML and picture list from MessageHtml at a fixed time.
    // When picturesLocal is false, the pictures render as waiting for a fetch, as the
    // waiting-picture test checks.
    TConversationRow row(const QString &content, bool picturesLocal = true)
    {
        TConversationRow r;
        r.senderName = QStringLiteral("乙");
        r.content = content;
        r.fromPeer = true;
        const TRenderedMessage html = MessageHtml(ctx, r.senderName, QStringLiteral("2024-05-06 10:00:00"),
                                                  TFontBlock::defaultBlock(), true, false, picturesLocal, content);
        r.html = html.html;
        r.pictures = html.pictures;
        return r;
    }
    QImage imageOf(const QString &url) const
    {
        // Asks the document for an image URL, so the test sees what the view's resource loading
        // actually returns.
        return view.document()->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>();
    }
    // The message texts on the page, oldest first (each message is a header
    // paragraph and a body paragraph).
    QStringList bodies() const
    {
        const QStringList lines = view.toPlainText().split(QLatin1Char('\n'));
        QStringList out;
        // Starting at 1 and stepping by 2 keeps only the body lines. With two messages the lines
        // are header, body, header, body, so indices 1 and 3 are taken.
        for (qsizetype i = 1; i < lines.size(); i += 2)
            out << lines[i];
        return out;
    }
    // The viewport point over the first picture of the view.
    QPoint firstPicture() const
    {
        // Each picture is an object replacement character in the document, so the first match is
        // the first picture.
        QTextCursor c = view.document()->find(QString(QChar::ObjectReplacementCharacter));
        c.setPosition(c.selectionStart());
        const QRect caret = view.cursorRect(c);
        // A point a few pixels inside the caret's bottom-left lands on the picture itself rather
        // than on the text beside it.
        return QPoint(caret.x() + 4, caret.bottom() - 4);
    }

    std::unique_ptr<TempDataRoot> root;
    THtmlContext ctx;
    TConversationModel model{QStringLiteral("BBBBBBBBBBBB")};
    TConversationView view;
};

TEST_F(ConversationViewTest, FollowsTheEndUnlessScrolledUp)
{
    // Forty rows overflow the 200-pixel view, so the scroll bar gets a range.
    for (int i = 0; i < 40; ++i)
        model.append(row(QStringLiteral("line %1").arg(i)));
    EXPECT_EQ(view.shownRows(), 40);
    QScrollBar *bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(view.atEnd());

    bar->setValue(0); // the user reads back
    model.append(row(QStringLiteral("newer")));
    // An append while the reader is scrolled up leaves the position where the reader put it.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(view.atEnd());

    // Scrolling to the end turns following back on, so the next append stays at the end.
    view.scrollToEnd();
    model.append(row(QStringLiteral("newest")));
    EXPECT_TRUE(view.atEnd());
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("newest")));

    // Clearing the model empties the page as well.
    model.clear();
    EXPECT_EQ(view.shownRows(), 0);
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

TEST_F(ConversationViewTest, WaitingPictureIsSwappedWhenItArrives)
{
    // The tokens are Windows-style paths; each picture is then known by its file name, for example
    // cat.png.
    const QString token = QStringLiteral("C:\\pics\\cat.png");
    const QString dog = QStringLiteral("C:\\pics\\dog.png");
    // Each token is enclosed by a pair of kObjectMark. Passing false makes both pictures wait for
    // a fetch.
    model.append(
        row(QStringLiteral("look") + kObjectMark + token + kObjectMark + kObjectMark + dog + kObjectMark, false));
    const QString catUrl = waitingPictureSource(QStringLiteral("cat.png"));
    EXPECT_EQ(imageOf(catUrl).size(), TConversationView::waitingPicture().size());

    const QString file = paths::receiveFaceFolder() + QStringLiteral("cat.png");
    QImage cat(40, 30, QImage::Format_RGB32);
    cat.fill(Qt::red);
    ASSERT_TRUE(cat.save(file));
    // An arrival with a file swaps in the 40x30 image. An arrival with an empty file, as for dog,
    // shows the missing picture.
    model.markPictureArrived(QStringLiteral("cat.png"), file);
    model.markPictureArrived(QStringLiteral("dog.png"), QString()); // the fetch failed
    EXPECT_EQ(imageOf(catUrl).size(), QSize(40, 30));
    EXPECT_EQ(imageOf(catUrl).pixelColor(5, 5), QColor(Qt::red));
    // Its paragraph is laid out again at the picture's size.
    const QTextBlock pictured = view.document()->find(QString(QChar::ObjectReplacementCharacter)).block();
    EXPECT_GE(view.document()->documentLayout()->blockBoundingRect(pictured).height(), 30);
    EXPECT_EQ(imageOf(waitingPictureSource(QStringLiteral("dog.png"))), TConversationView::missingPicture());

    // A press on the picture selects its file; the menu then offers the picture items.
    view.prepareMenu();
    EXPECT_FALSE(view.findChild<QAction *>(QStringLiteral("nSavePicture"))->isVisible());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, firstPicture());
    EXPECT_EQ(view.selectedPicture(), file);
    view.prepareMenu();
    EXPECT_TRUE(view.findChild<QAction *>(QStringLiteral("nSavePicture"))->isVisible());
    EXPECT_TRUE(view.findChild<QAction *>(QStringLiteral("nAddFace"))->isVisible());
    // Pressing a picture selects it without changing the view's source.
    EXPECT_TRUE(view.source().isEmpty());
}

TEST_F(ConversationViewTest, PageDropsTheRowsTheModelDrops)
{
    // With a cap of 20, the last 200 appends leave between 20 and 22 rows on the page, always the
    // newest ones.
    model.setMaxRows(20);
    for (int i = 0; i < 200; ++i)
        model.append(row(QStringLiteral("line %1").arg(i)));
    // Bounded in an endless conversation; a tenth of the cap may wait to leave.
    const int shown = view.shownRows();
    EXPECT_GE(shown, 20);
    EXPECT_LE(shown, 22);
    // Each message is exactly two blocks, so this shows no stray paragraphs are left behind when
    // rows leave.
    EXPECT_EQ(view.document()->blockCount(), 2 * shown);
    QStringList expected;
    for (int i = 200 - shown; i < 200; ++i)
        expected << QStringLiteral("line %1").arg(i);
    EXPECT_EQ(bodies(), expected);
    // The new first message keeps its paragraphs' look.
    const QTextBlock last = view.document()->lastBlock();
    // After old rows leave, the first header and body paragraphs must keep the same formats as the
    // last message's header and body.
    EXPECT_EQ(view.document()->begin().blockFormat(), last.previous().blockFormat());
    EXPECT_EQ(view.document()->begin().next().blockFormat(), last.blockFormat());

    // A batch of the cap's size leaves only itself.
    QList<TConversationRow> batch;
    for (int i = 0; i < 20; ++i)
        batch << row(QStringLiteral("batch %1").arg(i));
    // A batch of exactly the cap replaces the whole page: 20 rows, 40 blocks, batch 0 to batch 19,
    // still at the end.
    model.append(batch);
    EXPECT_EQ(view.shownRows(), 20);
    EXPECT_EQ(view.document()->blockCount(), 40);
    EXPECT_EQ(bodies().first(), QStringLiteral("batch 0"));
    EXPECT_EQ(bodies().last(), QStringLiteral("batch 19"));
    EXPECT_TRUE(view.atEnd());
}

TEST_F(ConversationViewTest, ReadingBackStaysPutWhenOldRowsLeave)
{
    model.setMaxRows(40);
    for (int i = 0; i < 40; ++i)
        model.append(row(QStringLiteral("line %1").arg(i)));
    QScrollBar *bar = view.verticalScrollBar();
    // Scrolls halfway, then notes where the text under (5, 100) sits on screen.
    bar->setValue(bar->maximum() / 2);
    const QTextCursor reading = view.cursorForPosition(QPoint(5, 100));
    const int top = view.cursorRect(reading).top();

    for (int i = 40; i < 45; ++i) // enough for the oldest to leave the page
        model.append(row(QStringLiteral("line %1").arg(i)));
    ASSERT_EQ(bodies().first(), QStringLiteral("line 5"));
    // Within a pixel: the view makes up for the removed height, so the text being read does not
    // move.
    EXPECT_NEAR(view.cursorRect(reading).top(), top, 1);
    EXPECT_FALSE(view.atEnd());
}

TEST_F(ConversationViewTest, EmptiedPageDropsOnlyWhatItShows)
{
    model.setMaxRows(20);
    for (int i = 0; i < 10; ++i)
        model.append(row(QStringLiteral("old %1").arg(i)));
    // clearView empties only the page; the model still holds the ten old rows.
    view.clearView();
    for (int i = 0; i < 15; ++i) // the model drops old rows the page no longer shows
        model.append(row(QStringLiteral("new %1").arg(i)));
    // Only the fifteen new rows show, since the old ones were already cleared from the page.
    EXPECT_EQ(view.shownRows(), 15);
    EXPECT_EQ(bodies().first(), QStringLiteral("new 0"));

    QList<TConversationRow> more;
    for (int i = 15; i < 25; ++i)
        more << row(QStringLiteral("new %1").arg(i));
    // Ten more make 25 against a cap of 20, so the page drops new 0 to new 4 and shows new 5 to
    // new 24.
    model.append(more);
    EXPECT_EQ(view.shownRows(), 20);
    EXPECT_EQ(bodies().first(), QStringLiteral("new 5"));
    EXPECT_EQ(bodies().last(), QStringLiteral("new 24"));
}

TEST_F(ConversationViewTest, KeysOtherThanCopyAndSelectAllDoNothing)
{
    model.append(row(QStringLiteral("hello")));
    const QString before = view.toHtml();
    // Plain keys that would edit an ordinary text field leave the HTML unchanged.
    for (const int key : {int(Qt::Key_A), int(Qt::Key_Delete), int(Qt::Key_Return), int(Qt::Key_Backspace)})
        QTest::keyClick(&view, Qt::Key(key));
    EXPECT_EQ(view.toHtml(), before);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects everything, and the trimmed selection ends with the message's text.
    EXPECT_EQ(view.textCursor().selectedText().trimmed().right(5), QStringLiteral("hello"));
}

} // namespace

TEST_F(ConversationViewTest, PicturesComeOnlyFromThePictureFolders)
{
    // A picture outside the folders is never read, whatever names it.
    const QString outside = root->file(QStringLiteral("outside.png"));
    ASSERT_TRUE(writeFile(outside, pngBytes(8, 8, Qt::magenta)));
    ASSERT_TRUE(writeFile(paths::receiveFaceFolder() + QStringLiteral("in.png"), pngBytes(5, 5, Qt::blue)));
    ASSERT_TRUE(writeFile(paths::sendFaceFolder() + QStringLiteral("in.png"), pngBytes(6, 6, Qt::blue)));
    // Names the outside file through the receive folder: the folder, then "../", then the relative
    // path from the folder to the file.
    const QString escaping =
        paths::receiveFaceFolder() + QStringLiteral("../") + QDir(paths::receiveFaceFolder()).relativeFilePath(outside);
    const struct Case {
        const char *what;
        QString url;
        QSize size; // empty: refused, shown as the missing picture
    } cases[] = {
        {"received", QUrl::fromLocalFile(paths::receiveFaceFolder() + QStringLiteral("in.png")).toString(), {5, 5}},
        {"sent", QUrl::fromLocalFile(paths::sendFaceFolder() + QStringLiteral("in.png")).toString(), {6, 6}},
        {"built in", QStringLiteral("qrc:/icons/wait.png"), TConversationView::waitingPicture().size()},
        {"file elsewhere", QUrl::fromLocalFile(outside).toString(), {}},
        {"bare path", outside, {}},
        {"climbing out", QUrl::fromLocalFile(escaping).toString(), {}},
    };
    // SCOPED_TRACE puts the case's name into any failure message from this iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = imageOf(c.url);
        if (c.size.isEmpty())
            EXPECT_EQ(image, TConversationView::missingPicture());
        else
            EXPECT_EQ(image.size(), c.size);
    }
}
