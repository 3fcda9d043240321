// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue service between whole sessions on loopback addresses: adding
// (sizes, refusals, duplicates), publishing, listing and merging answers,
// the catalogue over one message, and downloads of what is and is not listed.
#include "loopbackhost.h"
#include "testsupport.h"

#include "common/gbk.h"
#include "files/core/filesendserver.h"
#include "files/core/wirepaths.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "sharing/core/sharecatalogue.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "transport/core/udpobject.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using qor::test::readFile;
using qor::test::writeFile;

namespace {

// Identities handed to meetOnLoopback: index 0 is 甲 and index 1 is 乙. The listing test compares a
// row's ownerKey and ownerName against entry 0.
const QStringList kMacs{QStringLiteral("AAAA00000071"), QStringLiteral("BBBB00000072")};
const QStringList kNames{QStringLiteral("甲"), QStringLiteral("乙")};

// Creates the parent folders, then fills the file with 'q' bytes in chunks of at most 64 KiB. For
// example, 300000 bytes is written as four chunks of 65536 and a last write of 37856. A size of 0
// leaves an empty file. A failed open aborts only this helper, not the calling test.
void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray chunk(int(qMin<qint64>(size, 65536)), 'q');
    // left is reduced by the whole chunk even after a shorter last write, so it may go below zero;
    // that only ends the loop.
    for (qint64 left = size; left > 0; left -= chunk.size())
        f.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
}

// 甲 on the data root's store, 乙 on its own; a broadcast reaches both.
class ShareCatalogueTest : public ::testing::Test {
protected:
    // The temporary data root is made before the store is opened. dm is the store that host 0 (甲)
    // uses, so rows added through dm.AddSharedEntry appear in host 0's catalogue.
    void SetUp() override
    {
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
    }
    // Every test on addresses of its own (ctest runs them side by side).
    void meet(int subnet) { ASSERT_TRUE(test::meetOnLoopback(hosts, dm, subnet, 21112, kMacs, kNames)); }
    // Both clients are dropped before the fixture's members go away. The global SysInfo is reset
    // to a default TQorSysInfo, so nothing this test's sessions put there is seen by the next
    // test.
    void TearDown() override
    {
        for (auto &h : hosts)
            h.client.reset();
        SysInfo = TQorSysInfo();
    }
    TShareCatalogue &shares(int i) { return hosts[i].client->shares(); }
    // Adds and waits for the entry; its ID, or -1.
    int share(int i, const QString &path, const QString &category = QStringLiteral("办公共享"))
    {
        QSignalSpy added(&shares(i), &TShareCatalogue::shareAdded);
        if (shares(i).AddShare(path, category) != TShareCatalogue::AddResult::Counting)
            return -1;
        if (!test::waitUntil([&] { return added.size() == 1; }))
            return -1;
        return added.at(0).at(0).toInt();
    }
    // Searches the stored local entries linearly. An ID that is not there, such as -1 from a
    // refused share, gives an empty string.
    QString sizeOf(int i, int id)
    {
        for (const TStoredSharedEntry &e : shares(i).localEntries())
            if (e.id == id)
                return e.sizeText;
        return QString();
    }
    // Lists everyone's catalogue on host i; waits for rows rows.
    bool listed(int i, int rows)
    {
        // Starts a listing, then waits for exactly this many rows. A different count returns false
        // once waitUntil's default timeout runs out.
        shares(i).BeginListing();
        return test::waitUntil([&] { return shares(i).rows().rowCount() == rows; });
    }
    int download(int i, const std::function<bool()> &start)
    {
        // The spy is attached before start() runs. -100 means start() refused at once, and -101
        // means ended did not fire within 30 s. Otherwise the result is ended's second argument:
        // these tests treat 1 as a completed download and 0 as a refusal.
        QSignalSpy ended(&shares(i).download(), &TShareDownload::ended);
        if (!start())
            return -100;
        if (!test::waitUntil([&] { return ended.size() == 1; }, 30000))
            return -101;
        return ended.at(0).at(1).toInt();
    }
    bool served(int i, const QString &sharePath)
    {
        const QString local = files::expandRequestPath(sharePath);
        // The file server keeps separate folder and file publications. isFolderPath picks which
        // one to query, and a share path ending in a backslash marks a folder (see folderShare
        // below).
        const auto kind = sharing::isFolderPath(sharePath) ? TPublications::Kind::Folder : TPublications::Kind::File;
        return !hosts[i]
                    .client->fileServer()
                    ->publications()
                    .resolve(local, kind, QStringLiteral("10.1.2.3"))
                    .isEmpty();
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    test::LoopbackHost hosts[2];
    // Scratch space for the files being shared; hosts[1].dir is used where a host needs its own
    // folder.
    QTemporaryDir disk;
};

} // namespace

TEST_F(ShareCatalogueTest, AddingCountsSizesAndRefusesRootsMissingPathsAndDuplicates)
{
    // Each test passes its own subnet number so runs in parallel do not collide.
    meet(151);
    const QString file = disk.filePath(QStringLiteral("small.bin"));
    writeFile(file, 1023);
    const QString big = disk.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The 1 GiB file is made sparse by resize, so sizing it as "1.00G" costs no real disk
        // writes.
        ASSERT_TRUE(f.resize(1073741824)); // sparse
    }
    const QString folder = disk.filePath(QStringLiteral("docs"));
    writeFile(folder + QStringLiteral("/a.txt"), 1000);
    writeFile(folder + QStringLiteral("/sub/.hidden"), 48575);
    const QString empty = disk.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty + QStringLiteral("/inner")));

    const int fileId = share(0, file);
    EXPECT_EQ(sizeOf(0, fileId), QStringLiteral("1023B"));
    EXPECT_EQ(sizeOf(0, share(0, big)), QStringLiteral("1.00G"));
    const int folderId = share(0, folder);
    // 1000 + 48575 = 49575 bytes, and 49575 / 1024 = 48.41. Files in subfolders and hidden files
    // are both counted.
    EXPECT_EQ(sizeOf(0, folderId), QStringLiteral("48.41K"));
    // A folder holding only an empty subfolder, written with a trailing backslash, sizes to 0B.
    EXPECT_EQ(sizeOf(0, share(0, empty + u'\\')), QStringLiteral("0B"));

    // The same folder written every way, while counting and after: one row.
    const QString again = disk.filePath(QStringLiteral("again"));
    ASSERT_TRUE(QDir().mkpath(again));
    EXPECT_EQ(shares(0).AddShare(again + u'\\', QStringLiteral("其他共享")), TShareCatalogue::AddResult::Counting);
    // The first add is still counting, yet a second spelling of the same folder is already a
    // Duplicate.
    EXPECT_EQ(shares(0).AddShare(again + u'/', QStringLiteral("其他共享")), TShareCatalogue::AddResult::Duplicate);
    // Waits until the counted entry is stored under its share path, so the loop below checks
    // duplicates of a finished entry.
    ASSERT_TRUE(test::waitUntil([&] { return shares(0).idOfPath(TShareCatalogue::sharePath(again)) >= 0; }));
    // Bare, trailing '/', trailing '\' and "/./" all normalise to the same share path.
    for (const QString &form : {again, again + u'/', again + u'\\', again + QStringLiteral("/./")})
        EXPECT_EQ(shares(0).AddShare(form, QStringLiteral("其他共享")), TShareCatalogue::AddResult::Duplicate)
            << form.toStdString();
    // The file is already shared under another category; the category does not matter for
    // duplicates.
    EXPECT_EQ(shares(0).AddShare(file, QStringLiteral("其他共享")), TShareCatalogue::AddResult::Duplicate);

    // The filesystem root, in either spelling, is refused as a whole disk.
    EXPECT_EQ(shares(0).AddShare(QStringLiteral("/"), QStringLiteral("其他共享")),
              TShareCatalogue::AddResult::WholeDisk);
    EXPECT_EQ(shares(0).AddShare(QStringLiteral("/\\"), QStringLiteral("其他共享")),
              TShareCatalogue::AddResult::WholeDisk);
    EXPECT_EQ(shares(0).AddShare(disk.filePath(QStringLiteral("nothing")), QStringLiteral("其他共享")),
              TShareCatalogue::AddResult::Missing);
    // A long path that does not exist is reported as Missing, not TooLong.
    EXPECT_EQ(shares(0).AddShare(disk.filePath(QStringLiteral("x/")) + QString(300, u'长'), QStringLiteral("其他共享")),
              TShareCatalogue::AddResult::Missing);
    // A path longer than a download request can name cannot be fetched: refused.
    QString deep = disk.path();
    // Three 50-character components; the folder exists, so only its length causes the TooLong
    // result.
    for (int i = 0; i < 3; ++i)
        deep += u'/' + QString(50, u'长');
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_EQ(shares(0).AddShare(deep, QStringLiteral("其他共享")), TShareCatalogue::AddResult::TooLong);
    // Five entries: small.bin, big.bin, docs, empty and again.
    EXPECT_EQ(shares(0).localEntries().size(), 5);

    // Listed entries are served to anyone; a deleted one no longer.
    const QString folderShare = TShareCatalogue::sharePath(folder);
    EXPECT_TRUE(folderShare.endsWith(u'\\'));
    EXPECT_TRUE(served(0, folderShare));
    EXPECT_TRUE(served(0, file));
    // Sharing a folder inside disk does not publish disk itself.
    EXPECT_FALSE(served(0, disk.path() + u'\\'));
    ASSERT_TRUE(shares(0).DeleteShare(folderId));
    EXPECT_FALSE(served(0, folderShare));
    EXPECT_TRUE(served(0, file));
    // A second delete of the same ID reports false.
    EXPECT_FALSE(shares(0).DeleteShare(folderId));
}

TEST_F(ShareCatalogueTest, ListingMergesOneRowPerOwnerAndPath)
{
    meet(152);
    const QString folder = disk.filePath(QStringLiteral("music"));
    writeFile(folder + QStringLiteral("/song.mp3"), 4096);
    ASSERT_GE(share(0, folder, QStringLiteral("音乐共享")), 0);
    // A category this client does not know, as another version may store.
    int odd = 0;
    // Written straight into 甲's store, bypassing AddShare; odd receives the new ID.
    ASSERT_TRUE(
        dm.AddSharedEntry(QStringLiteral("电影共享"), QStringLiteral("1B"), QStringLiteral("/srv/film.mkv"), odd));
    const QString own = hosts[1].dir->filePath(QStringLiteral("mine.txt"));
    writeFile(own, 10);
    ASSERT_GE(share(1, own), 0);

    // Three rows: 甲's music folder and film entry, plus 乙's own mine.txt.
    ASSERT_TRUE(listed(1, 3));
    const TShareRows &rows = shares(1).rows();
    int music = -1, film = -1, mine = -1;
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.at(r).path == TShareCatalogue::sharePath(folder))
            music = r;
        else if (rows.at(r).path == QLatin1String("/srv/film.mkv"))
            film = r;
        else if (rows.at(r).path == own)
            mine = r;
    }
    ASSERT_GE(music, 0);
    ASSERT_GE(film, 0);
    ASSERT_GE(mine, 0);
    EXPECT_EQ(rows.at(music).ownerKey, kMacs[0]);
    EXPECT_EQ(rows.at(music).ownerName, kNames[0]);
    EXPECT_EQ(rows.at(music).ip, hosts[0].ip);
    // Rows from another host carry no local ID.
    EXPECT_EQ(rows.at(music).id, -1);
    EXPECT_EQ(rows.data(rows.index(music, TShareRows::ColName)).toString(), QStringLiteral("music"));
    EXPECT_EQ(rows.data(rows.index(music, TShareRows::ColType)).toString(), QStringLiteral("目录"));
    EXPECT_EQ(rows.data(rows.index(music, TShareRows::ColSize)).toString(), QStringLiteral("4.00K"));
    // 音乐共享 has tag 3; 办公 is 1, 游戏 is 4 and 其他 is 5.
    EXPECT_EQ(rows.data(rows.index(music, 0), TShareRows::CategoryTagRole).toInt(), 3);
    // The unknown category 电影共享 is shown as 其他共享 with tag 5.
    EXPECT_EQ(rows.data(rows.index(film, TShareRows::ColCategory)).toString(), QStringLiteral("其他共享"));
    EXPECT_EQ(rows.data(rows.index(film, 0), TShareRows::CategoryTagRole).toInt(), 5);
    // Host 1's own entry is addressed through loopback and flagged as local.
    EXPECT_EQ(rows.at(mine).ip, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(rows.at(mine).local());

    // The same answer again, by a second query or handed in twice, adds nothing.
    hosts[1].client->sender().broadcast(mtShareQuery, QString());
    // A predicate that is never true simply lets events run for 300 ms, long enough for the answer
    // to arrive.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(rows.rowCount(), 3);
    // AddAnswer returns the number of new rows; a repeated answer from the same owner adds 0.
    EXPECT_EQ(shares(1).AddAnswer(kNames[0], kMacs[0], hosts[0].ip, shares(0).CatalogueText()), 0);
    // The same path from another owner is a row of its own.
    EXPECT_EQ(shares(1).AddAnswer(QStringLiteral("丁"), QStringLiteral("DDDD00000074"), QStringLiteral("127.0.159.9"),
                                  shares(0).CatalogueText()),
              2);

    // Answers after the listing ended are not taken.
    shares(1).EndListing();
    // rows is a reference to the live model, so the count below sees this clear.
    shares(1).rows().clear();
    hosts[1].client->sender().broadcast(mtShareQuery, QString());
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST_F(ShareCatalogueTest, ChangingTheCategoryMovesTheRow)
{
    meet(153);
    const QString file = disk.filePath(QStringLiteral("tool.bin"));
    writeFile(file, 10);
    const int id = share(0, file, QStringLiteral("软件共享"));
    ASSERT_TRUE(listed(0, 1));
    ASSERT_TRUE(shares(0).SetShareCategory(id, QStringLiteral("游戏共享")));
    const TShareRows &rows = shares(0).rows();
    EXPECT_EQ(rows.data(rows.index(0, 0), TShareRows::CategoryTagRole).toInt(), 4);
    EXPECT_EQ(shares(0).localEntries().at(0).category, QStringLiteral("游戏共享"));
}

TEST_F(ShareCatalogueTest, ACatalogueOverOneMessageSendsTheNewestEntriesAndTellsTheOwner)
{
    meet(154);
    // Long paths fill the text quickly; the entries need not exist to be listed.
    const int stored = 700;
    for (int i = 0; i < stored; ++i) {
        int id = 0;
        ASSERT_TRUE(dm.AddSharedEntry(QStringLiteral("办公共享"), QStringLiteral("1.00K"),
                                      QStringLiteral("/srv/资料/%1/").arg(i, 4, 10, QLatin1Char('0')) +
                                          QString(80, u'n') + QStringLiteral(".doc"),
                                      id));
    }
    // Even before the new share, some stored entries do not fit into one message.
    ASSERT_GT(shares(0).unlisted(), 0);
    const QString newest = disk.filePath(QStringLiteral("newest.txt"));
    writeFile(newest, 5);
    QSignalSpy tooLong(&shares(0), &TShareCatalogue::catalogueTooLong);
    ASSERT_GE(share(0, newest), 0);
    // catalogueTooLong carries (entries listed, entries stored); stored is 700 + 1 for newest.
    ASSERT_EQ(tooLong.size(), 1);
    const int listedCount = tooLong.at(0).at(0).toInt();
    EXPECT_EQ(tooLong.at(0).at(1).toInt(), stored + 1);
    EXPECT_LT(listedCount, stored);

    const QString text = shares(0).CatalogueText();
    EXPECT_LE(toGbk(text).size(), sharing::maxCatalogueBytes());
    EXPECT_TRUE(text.contains(newest));
    // The oldest entries are dropped first, and the newest one is kept.
    EXPECT_FALSE(text.contains(QStringLiteral("/srv/资料/0000/")));

    // The answer crosses the wire whole.
    ASSERT_TRUE(listed(1, listedCount));
    bool hasNewest = false;
    for (const TShareRows::Row &r : shares(1).rows().rows())
        hasNewest = hasNewest || r.path == newest;
    EXPECT_TRUE(hasNewest);
}

TEST_F(ShareCatalogueTest, DownloadsTakeOnlyWhatIsListed)
{
    meet(155);
    const QString folder = disk.filePath(QStringLiteral("proj"));
    writeFile(folder + QStringLiteral("/a.txt"), 5);
    // 300000 bytes, so the folder download carries a file of real size inside a subfolder.
    writeFile(folder + QStringLiteral("/sub/b.bin"), 300000);
    const QString secret = disk.filePath(QStringLiteral("secret.txt"));
    writeFile(secret, 7);
    const int id = share(0, folder);
    ASSERT_GE(id, 0);
    // The only row is 甲's proj folder, so Download(0, …) below refers to it.
    ASSERT_TRUE(listed(1, 1));

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("got"));
    EXPECT_EQ(download(1, [&] { return shares(1).Download(0, target); }), 1);
    EXPECT_EQ(readFile(target + QStringLiteral("/a.txt")), readFile(folder + QStringLiteral("/a.txt")));
    EXPECT_EQ(readFile(target + QStringLiteral("/sub/b.bin")), readFile(folder + QStringLiteral("/sub/b.bin")));

    // Never shared: refused by the owner's server.
    EXPECT_EQ(download(1, [&] { return shares(1).DownloadFrom(kMacs[0], secret, out.filePath(QStringLiteral("s"))); }),
              0);
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("s"))));
    // Outside the share through "..": refused.
    EXPECT_EQ(download(1,
                       [&] {
                           // A path that climbs out of the shared folder with ".." is refused the
                           // same way.
                           return shares(1).DownloadFrom(kMacs[0], folder + QStringLiteral("/../secret.txt"),
                                                         out.filePath(QStringLiteral("s2")));
                       }),
              0);

    // The owner's own catalogue downloads from its own server.
    ASSERT_TRUE(listed(0, 1));
    EXPECT_EQ(download(0, [&] { return shares(0).Download(0, out.filePath(QStringLiteral("mine"))); }), 1);
    EXPECT_EQ(readFile(out.filePath(QStringLiteral("mine/sub/b.bin"))),
              readFile(folder + QStringLiteral("/sub/b.bin")));

    // Deleted from the catalogue: refused from then on.
    ASSERT_TRUE(shares(0).DeleteShare(id));
    // Host 1 still holds the old row, but the owner no longer serves it, giving 0.
    EXPECT_EQ(download(1, [&] { return shares(1).Download(0, out.filePath(QStringLiteral("again"))); }), 0);
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("again/a.txt"))));

    // endTexts maps end codes to texts: 0 failure message, 1 completed label, 2 an empty label,
    // and 7 the unknown-error label.
    EXPECT_EQ(TShareDownload::endTexts(0).message, QStringLiteral("文件下载失败！"));
    EXPECT_EQ(TShareDownload::endTexts(1).label, QStringLiteral("完成下载："));
    EXPECT_TRUE(TShareDownload::endTexts(2).label.isEmpty());
    EXPECT_EQ(TShareDownload::endTexts(7).label, QStringLiteral("未知异常："));
}
