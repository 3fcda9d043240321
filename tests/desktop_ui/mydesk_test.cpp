// SPDX-License-Identifier: GPL-3.0-or-later
// The "我的桌面" page over a real store: adding by the dialog and by drops,
// captions and images by kind, opening, renaming in place, deleting, and
// what a restart reads back.
#include "modaldriver.h"
#include "testsupport.h"

#include "common/datafolders.h"
#include "common/plaintext.h"
#include "desktop/core/shortcuts.h"
#include "desktop/ui/mydesk.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace qor;
using namespace qor::test;

namespace {

// The fixture keeps a store file under root and rebuilds the shortcut list and the page from it on
// each restart(), so anything checked after a restart can only come from what was saved.
class MyDesk : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareDataFolder();
        // The upgrade runs first so the tables exist; the open on the next line runs only when the
        // upgrade did not leave the store open.
        ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
        ASSERT_TRUE(dm.isOpen() || dm.OpenDatabase(paths::databaseFile(), databasePassword()));
        // Reports and the three empty text files exist on disk so that cases can tell a file from
        // a folder, and a real path from one such as gone.txt that does not exist.
        QDir(root.path()).mkpath(QStringLiteral("files/Reports"));
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            QFile f(file(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        restart();
    }
    // The page as the next start shows it: store read again into new objects.
    void restart()
    {
        // The page is dropped before the shortcuts object it was built over is replaced, so it
        // never outlives that object.
        page.reset();
        shortcuts = std::make_unique<TDesktopShortcuts>(dm);
        shortcuts->LoadShortcuts();
        page = std::make_unique<TMyDesk>(*shortcuts);
        // The page is shown at a fixed size so the list viewport has room for drag events at (5,5)
        // and the F2 editor.
        page->resize(300, 400);
        page->show();
    }
    QString file(const QString &name) const { return root.file(QStringLiteral("files/") + name); }
    QListWidget *list() const { return page->findChild<QListWidget *>(QStringLiteral("lvMyDesk")); }
    QStringList captions() const
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }
    // Matches on PathRole rather than caption, since a file's caption is only its name; returns
    // the first match, or null when no item holds that path.
    QListWidgetItem *itemOf(const QString &path) const
    {
        for (int i = 0; i < list()->count(); ++i)
            if (list()->item(i)->data(TMyDesk::PathRole).toString() == path)
                return list()->item(i);
        return nullptr;
    }
    // Reads the rows straight from the store, independent of the page, in the order the store
    // returns them.
    QStringList storedPaths()
    {
        QList<TStoredShortcut> rows;
        EXPECT_TRUE(dm.GetShortcuts(rows));
        QStringList out;
        for (const TStoredShortcut &r : rows)
            out << r.path;
        return out;
    }
    // "添加" with text typed into the dialog.
    void addByDialog(const QString &typed)
    {
        // The answer is registered before N23Click because the dialog is modal and the click does
        // not return until it closes; the handler returns false for a window that has no
        // edtFilePath.
        answerModal([typed](QWidget *w) {
            auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edtFilePath"));
            if (!edit)
                return false;
            edit->setText(typed);
            w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            return true;
        });
        page->N23Click();
    }
    void drop(const QStringList &paths)
    {
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        QMimeData mime;
        mime.setUrls(urls);
        QWidget *target = list()->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The drop is sent only after the enter event is accepted, the same order a real drag
        // follows.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
    }

    TempDataRoot root;
    TDMOperate dm;
    std::unique_ptr<TDesktopShortcuts> shortcuts;
    std::unique_ptr<TMyDesk> page;
};

TEST_F(MyDesk, CaptionsAndImagesFollowWhatThePathIs)
{
    struct Case {
        QString typed;
        QString path;
        QString caption;
        int image;
    };
    // Leading and trailing spaces are trimmed from typed text. A file or folder gets its bare name
    // as caption and its own image. A web address keeps its whole text as caption. A path to a
    // file that does not exist is taken as an address: full text as caption, web image.
    const QList<Case> cases{
        {QStringLiteral("  ") + file(QStringLiteral("a.txt")) + QStringLiteral(" "), file(QStringLiteral("a.txt")),
         QStringLiteral("a.txt"), TMyDesk::FileImage},
        {file(QStringLiteral("Reports")), file(QStringLiteral("Reports")), QStringLiteral("Reports"),
         TMyDesk::FolderImage},
        {QStringLiteral("www.example.com/docs/index.html"), QStringLiteral("www.example.com/docs/index.html"),
         QStringLiteral("www.example.com/docs/index.html"), TMyDesk::WebImage},
        {root.file(QStringLiteral("gone.txt")), root.file(QStringLiteral("gone.txt")),
         root.file(QStringLiteral("gone.txt")), TMyDesk::WebImage},
    };
    for (const Case &c : cases)
        addByDialog(c.typed);
    // Blank input adds nothing, which is why the count below equals cases.size().
    addByDialog(QStringLiteral("   ")); // blank: nothing happens
    // Each pass ends with a restart, so pass 1 checks the page as reloaded from the store.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "after a restart" : "as added");
        ASSERT_EQ(list()->count(), cases.size());
        for (const Case &c : cases) {
            QListWidgetItem *item = itemOf(c.path);
            ASSERT_NE(item, nullptr) << c.path.toStdString();
            EXPECT_EQ(item->text(), c.caption);
            EXPECT_EQ(item->toolTip(), PlainToolTip(c.path));
            EXPECT_EQ(item->data(TMyDesk::ImageRole).toInt(), c.image) << c.path.toStdString();
        }
        restart();
    }
}

TEST_F(MyDesk, TheSamePathTwiceIsReportedAndTheFirstItemSelected)
{
    addByDialog(file(QStringLiteral("a.txt")));
    addByDialog(file(QStringLiteral("b.txt")));
    // b.txt is made current first so the test can see the duplicate moving the selection back to
    // a.txt.
    list()->setCurrentItem(itemOf(file(QStringLiteral("b.txt"))));
    QString text;
    // Registered before the add, because the message box is modal; text receives its wording.
    answerMessageBox(true, &text);
    addByDialog(file(QStringLiteral("a.txt")));
    EXPECT_EQ(text, QStringLiteral("此地址快捷方式已存在。"));
    EXPECT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->currentItem(), itemOf(file(QStringLiteral("a.txt"))));
    EXPECT_EQ(list()->selectedItems(), QList<QListWidgetItem *>{itemOf(file(QStringLiteral("a.txt")))});
}

TEST_F(MyDesk, DroppingThreeFilesOfWhichOneIsPresentAddsTwoAndReportsOne)
{
    addByDialog(file(QStringLiteral("b.txt")));
    QString text;
    answerMessageBox(true, &text);
    drop({file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt")), file(QStringLiteral("Reports"))});
    // The message quotes only the path already present, and the two new items are added after
    // b.txt in drop order, both on the page and in the store.
    EXPECT_EQ(text, QStringLiteral("“") + file(QStringLiteral("b.txt")) + QStringLiteral("”快捷方式已存在！"));
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("Reports")}));
    EXPECT_EQ(storedPaths(), (QStringList{file(QStringLiteral("b.txt")), file(QStringLiteral("a.txt")),
                                          file(QStringLiteral("Reports"))}));
}

TEST_F(MyDesk, OpeningHandsFilesAndAddressesToTheDesktop)
{
    UrlRecorder recorder;
    // The handlers catch every open request for these schemes instead of launching anything, and
    // they are removed before the check.
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    addByDialog(QStringLiteral("www.example.com"));
    addByDialog(QStringLiteral("HTTPS://secure.example.com/x"));
    addByDialog(file(QStringLiteral("a.txt")));
    for (int i = 0; i < list()->count(); ++i) {
        list()->setCurrentItem(list()->item(i));
        page->openSelected();
    }
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    EXPECT_EQ(recorder.urls, (QList<QUrl>{QUrl(QStringLiteral("http://www.example.com")),
                                          QUrl(QStringLiteral("HTTPS://secure.example.com/x")),
                                          QUrl::fromLocalFile(file(QStringLiteral("a.txt")))}));
}

TEST_F(MyDesk, RenamingInPlaceKeepsNamesUpTo200Characters)
{
    addByDialog(file(QStringLiteral("a.txt")));
    QListWidgetItem *item = itemOf(file(QStringLiteral("a.txt")));
    list()->setCurrentItem(item);
    QTest::keyClick(list(), Qt::Key_F2);
    // F2 opens the in-place editor as a QLineEdit inside the viewport.
    auto *editor = list()->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QString(200, QChar(u'名')));
    QTest::keyClick(editor, Qt::Key_Return);
    // Polled rather than checked at once; the caption is read from the shortcut list, not from the
    // item.
    ASSERT_TRUE(waitUntil([&] { return shortcuts->shortcuts().value(0).caption == QString(200, QChar(u'名')); }));

    QString text;
    answerMessageBox(true, &text);
    // The text is set on the item with no editor open, so the length check has to react to the
    // item change itself; 201 characters are refused and the 200-character name comes back.
    item->setText(QString(201, QChar(u'长')));
    ASSERT_TRUE(waitUntil([&] { return !text.isEmpty(); }));
    EXPECT_EQ(text, QStringLiteral("新名称长度超长，重命名失败！"));
    EXPECT_TRUE(waitUntil([&] { return item->text() == QString(200, QChar(u'名')); }));

    restart();
    EXPECT_EQ(captions(), QStringList{QString(200, QChar(u'名'))});
}

TEST_F(MyDesk, DeleteAsksAndRemovesTheSelectedRows)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        addByDialog(file(QString::fromLatin1(name)));
    itemOf(file(QStringLiteral("a.txt")))->setSelected(true);
    itemOf(file(QStringLiteral("c.txt")))->setSelected(true);

    QString question;
    // Answering no to the question leaves all three rows.
    answerMessageBox(false, &question);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(question, QStringLiteral("确定删除选中的文件快捷方式？"));
    EXPECT_EQ(list()->count(), 3);

    answerMessageBox(true);
    // Answering yes removes only the two selected rows, from the page and from the store.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(captions(), QStringList{QStringLiteral("b.txt")});
    EXPECT_EQ(storedPaths(), QStringList{file(QStringLiteral("b.txt"))});
    restart();
    EXPECT_EQ(captions(), QStringList{QStringLiteral("b.txt")});
}

} // namespace
