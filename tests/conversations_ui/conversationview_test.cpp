// The conversation view on a model of its own: appending, following the end,
// pictures arriving late, picture presses.
#include "testsupport.h"

#include "common/datafolders.h"
#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/ui/conversationview.h"

#include "qorresources.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

class ConversationViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initResources();
        root = std::make_unique<TempDataRoot>();
        QDir().mkpath(paths::receiveFaceFolder());
        ctx = {paths::sendFaceFolder(), paths::receiveFaceFolder()};
        view.resize(320, 200);
        view.setModel(&model);
        view.show();
    }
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
        return view.document()->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>();
    }
    // The viewport point over the first picture of the view.
    QPoint firstPicture() const
    {
        QTextCursor c = view.document()->find(QString(QChar::ObjectReplacementCharacter));
        c.setPosition(c.selectionStart());
        const QRect caret = view.cursorRect(c);
        return QPoint(caret.x() + 4, caret.bottom() - 4);
    }

    std::unique_ptr<TempDataRoot> root;
    THtmlContext ctx;
    TConversationModel model{QStringLiteral("BBBBBBBBBBBB")};
    TConversationView view;
};

TEST_F(ConversationViewTest, FollowsTheEndUnlessScrolledUp)
{
    for (int i = 0; i < 40; ++i)
        model.append(row(QStringLiteral("line %1").arg(i)));
    EXPECT_EQ(view.shownRows(), 40);
    QScrollBar *bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(view.atEnd());

    bar->setValue(0); // the user reads back
    model.append(row(QStringLiteral("newer")));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(view.atEnd());

    view.scrollToEnd();
    model.append(row(QStringLiteral("newest")));
    EXPECT_TRUE(view.atEnd());
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("newest")));

    model.clear();
    EXPECT_EQ(view.shownRows(), 0);
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

TEST_F(ConversationViewTest, WaitingPictureIsSwappedWhenItArrives)
{
    const QString token = QStringLiteral("C:\\pics\\cat.png");
    const QString dog = QStringLiteral("C:\\pics\\dog.png");
    model.append(
        row(QStringLiteral("look") + kObjectMark + token + kObjectMark + kObjectMark + dog + kObjectMark, false));
    const QString catUrl = waitingPictureSource(QStringLiteral("cat.png"));
    EXPECT_EQ(imageOf(catUrl).size(), TConversationView::waitingPicture().size());

    const QString file = paths::receiveFaceFolder() + QStringLiteral("cat.png");
    QImage cat(40, 30, QImage::Format_RGB32);
    cat.fill(Qt::red);
    ASSERT_TRUE(cat.save(file));
    model.markPictureArrived(QStringLiteral("cat.png"), file);
    model.markPictureArrived(QStringLiteral("dog.png"), QString()); // the fetch failed
    EXPECT_EQ(imageOf(catUrl).size(), QSize(40, 30));
    EXPECT_EQ(imageOf(catUrl).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(imageOf(waitingPictureSource(QStringLiteral("dog.png"))), TConversationView::missingPicture());

    // A press on the picture selects its file; the menu then offers the picture items.
    view.prepareMenu();
    EXPECT_FALSE(view.findChild<QAction *>(QStringLiteral("nSavePicture"))->isVisible());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, firstPicture());
    EXPECT_EQ(view.selectedPicture(), file);
    view.prepareMenu();
    EXPECT_TRUE(view.findChild<QAction *>(QStringLiteral("nSavePicture"))->isVisible());
    EXPECT_TRUE(view.findChild<QAction *>(QStringLiteral("nAddFace"))->isVisible());
    EXPECT_TRUE(view.source().isEmpty());
}

TEST_F(ConversationViewTest, KeysOtherThanCopyAndSelectAllDoNothing)
{
    model.append(row(QStringLiteral("hello")));
    const QString before = view.toHtml();
    for (const int key : {int(Qt::Key_A), int(Qt::Key_Delete), int(Qt::Key_Return), int(Qt::Key_Backspace)})
        QTest::keyClick(&view, Qt::Key(key));
    EXPECT_EQ(view.toHtml(), before);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.textCursor().selectedText().trimmed().right(5), QStringLiteral("hello"));
}

} // namespace
