// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/core/historyexport.h"

#include "conversations/core/content.h"
#include "historyfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace qor;
using qor::test::HistoryStore;

namespace {

// Checks the plain-text export of conversation history in two forms: a synchronous write of the
// rows on the page shown, and an asynchronous job that walks every row of a view in chunks. The
// job reports progress as done and total counts and ends with one finished signal carrying a
// Result. Each test fills the store through the HistoryStore fixture and opens a friend
// conversation in a TMessageHistory. It then hands the exporter that history's page rows or its
// view. The job is expected to put nothing at the target path until the whole text is written.
QString fileText(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields a marker text rather than an empty string, so an
    // expected empty export cannot pass by accident.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

using Export = HistoryStore;

TEST(ExportNames, TxtIsAppendedUnlessPresentInAnyCase)
{
    EXPECT_EQ(ExportFileName(QStringLiteral("/t/a")), QStringLiteral("/t/a.txt"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/t/a.log")), QStringLiteral("/t/a.log.txt"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/t/a.TxT")), QStringLiteral("/t/a.TxT"));
    EXPECT_EQ(ExportFileName(QStringLiteral("/t/a.txt")), QStringLiteral("/t/a.txt"));
}

TEST_F(Export, ThePageShownIsWrittenInOrderWithObjectsNamed)
{
    const QChar n = kObjectMark;
    // Each object sits between two marks. In the text, the sticker number and the picture path
    // each become a bracketed placeholder, and the CRLF inside the second message becomes a plain
    // newline.
    addUser(kBob, QStringLiteral("Bob"), QStringLiteral("你好") + n + QStringLiteral("5") + n + QStringLiteral("!"),
            kStart);
    addUser(kBob, QStringLiteral("Me"),
            QStringLiteral("看") + n + QStringLiteral("C:\\p\\x.gif") + n + QStringLiteral("第一行\r\n第二行"),
            kStart.addSecs(61));
    TMessageHistory h(dm);
    h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
    const QString file = root.file(QStringLiteral("page.txt"));
    ASSERT_TRUE(THistoryExport::ExportRows(file, h.pageRows()));
    // Each message is written as the sender, an ideographic space, the send time to the second, a
    // newline, the body and a blank line. The second row was stored 61 seconds after the first,
    // hence one minute and one second later.
    EXPECT_EQ(fileText(file), QStringLiteral("Bob　2024-03-09 09:00:00\n你好[表情]!\n\n"
                                             "Me　2024-03-09 09:01:01\n看[图片]第一行\n第二行\n\n"));
}

TEST_F(Export, EveryPageOfAViewIsWrittenWholeWithProgress)
{
    // More than one chunk, with rows of another conversation between them.
    {
        Transaction tx(dm.connection());
        // Running past kChunkRows forces at least two chunks. A Carol row after every seventh Bob
        // row puts other conversations' rows between Bob's, and the export must leave those out.
        for (int i = 0; i < THistoryExport::kChunkRows + 500; ++i) {
            addUser(kBob, QStringLiteral("Bob"), QStringLiteral("m%1").arg(i), kStart.addSecs(i));
            if (i % 7 == 0)
                addUser(kCarol, QStringLiteral("Carol"), QStringLiteral("c%1").arg(i), kStart.addSecs(i));
        }
        // The last argument 0 makes this row unread. The expected text has no entry for it, and
        // the final progress total leaves it out too.
        addUser(kBob, QStringLiteral("Bob"), QStringLiteral("unread"), kStart, 0);
        ASSERT_TRUE(tx.commit());
    }
    TMessageHistory h(dm);
    h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
    THistoryExport job(dm);
    QSignalSpy progress(&job, &THistoryExport::progress);
    QSignalSpy finished(&job, &THistoryExport::finished);
    const QString file = root.file(QStringLiteral("all.txt"));
    ASSERT_TRUE(job.start(h.view(), file));
    EXPECT_FALSE(QFile::exists(file)); // nothing in place until it is whole
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.first().at(0).value<THistoryExport::Result>(), THistoryExport::Result::Written);
    // Two chunks give at least three progress reports. The last one has done and total both equal
    // to the number of read Bob rows.
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.last().at(0).toInt(), THistoryExport::kChunkRows + 500);
    EXPECT_EQ(progress.last().at(1).toInt(), THistoryExport::kChunkRows + 500);
    QString expected;
    for (int i = 0; i < THistoryExport::kChunkRows + 500; ++i)
        expected += QStringLiteral("Bob　") + kStart.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                    QStringLiteral("\nm%1\n\n").arg(i);
    EXPECT_EQ(fileText(file), expected);
}

TEST_F(Export, ACancelledExportLeavesTheOldFile)
{
    {
        Transaction tx(dm.connection());
        for (int i = 0; i < THistoryExport::kChunkRows * 2; ++i)
            addUser(kBob, QStringLiteral("Bob"), QStringLiteral("m%1").arg(i), kStart.addSecs(i));
        ASSERT_TRUE(tx.commit());
    }
    const QString file = root.file(QStringLiteral("keep.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    TMessageHistory h(dm);
    h.OpenFriendConversation(QStringLiteral("Bob"), kBob);
    THistoryExport job(dm);
    QSignalSpy finished(&job, &THistoryExport::finished);
    // Reports with zero done are skipped, so the cancel comes only after some rows of the
    // two-chunk run have been counted.
    QObject::connect(&job, &THistoryExport::progress, &job, [&job](int done) {
        if (done > 0)
            job.cancel();
    });
    ASSERT_TRUE(job.start(h.view(), file));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.first().at(0).value<THistoryExport::Result>(), THistoryExport::Result::Cancelled);
    EXPECT_FALSE(job.running());
    EXPECT_EQ(fileText(file), QStringLiteral("old"));
    // Only the original file is left in the root, so the cancelled job leaves no partly written
    // file behind.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
}

TEST_F(Export, NothingIsStartedWithoutAView)
{
    THistoryExport job(dm);
    EXPECT_FALSE(job.start(THistoryView(), root.file(QStringLiteral("none.txt"))));
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("none.txt"))));
}

} // namespace
