// SPDX-License-Identifier: GPL-3.0-or-later
#include "filestestutil.h"

#include "common/datafolders.h"
#include "files/core/publications.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

TEST(Publications, ServesOnlyInsidePublishedEntries)
{
    TempDataRoot root;
    const QString r = root.path();
    writeFile(r + "/pub/a.txt", "a");
    writeFile(r + "/pub/sub/b.txt", "b");
    writeFile(r + "/secret.txt", "s");
    writeFile(r + "/offer.txt", "o");
    writeFile(r + "/QorData/SendFace/pic.jpg", "p");
    writeFile(r + "/QorData/UserHead/other.jpg", "h");
    ASSERT_TRUE(QFile::link(r + "/secret.txt", r + "/pub/link-out"));
    ASSERT_TRUE(QFile::link(r + "/pub/a.txt", r + "/pub/link-in"));
    ASSERT_TRUE(QFile::link(r, r + "/pub/link-up"));

    TPublications p;
    // The folder is published with a trailing slash, while the cases below ask for it without one.
    p.publish(r + "/pub/");
    p.offer(QStringLiteral("127.0.0.2"), r + "/offer.txt");
    // After this call, entries under QorData/SendFace are served while QorData/UserHead stays
    // closed, as the cases below expect.
    p.publishDataFolders();

    using K = TPublications::Kind;
    struct Case {
        QString path;
        K kind;
        const char *peer;
        bool served;
    };
    // A link inside the published folder is served, but one leading out of it, or a folder link
    // that climbs above it, is not. A path containing ".." is refused even when it would land back
    // inside, as pub/sub/../a.txt shows. An offer matches its peer also in IPv4-mapped IPv6 form,
    // and the kind asked for must match what is on disk.
    const Case cases[] = {
        {r + "/pub/a.txt", K::File, "127.0.0.5", true},
        {r + "/pub/sub/b.txt", K::File, "127.0.0.5", true},
        {r + "/pub", K::Folder, "127.0.0.5", true},
        {r + "/pub/sub", K::Folder, "127.0.0.5", true},
        {r + "/pub/link-in", K::File, "127.0.0.5", true},
        {r + "/QorData/SendFace/pic.jpg", K::File, "127.0.0.5", true},
        {r + "/offer.txt", K::File, "127.0.0.2", true},
        {r + "/offer.txt", K::File, "::ffff:127.0.0.2", true},
        {r + "/secret.txt", K::File, "127.0.0.5", false},
        {r + "/QorData/UserHead/other.jpg", K::File, "127.0.0.5", false},
        {r + "/offer.txt", K::File, "127.0.0.3", false},
        {r + "/pub/../secret.txt", K::File, "127.0.0.5", false},
        {r + "/pub/sub/../a.txt", K::File, "127.0.0.5", false},
        {r + "/pub/link-out", K::File, "127.0.0.5", false},
        {r + "/pub/link-up/secret.txt", K::File, "127.0.0.5", false},
        {r + "/pub/a.txt", K::Folder, "127.0.0.5", false},
        {r + "/pub/sub", K::File, "127.0.0.5", false},
        {r + "/pub/missing.txt", K::File, "127.0.0.5", false},
        {r, K::Folder, "127.0.0.5", false},
        {QStringLiteral("pub/a.txt"), K::File, "127.0.0.5", false},
        {QString(), K::File, "127.0.0.5", false},
    };
    for (const Case &c : cases) {
        const QString got = p.resolve(c.path, c.kind, QString::fromLatin1(c.peer));
        EXPECT_EQ(!got.isEmpty(), c.served) << qPrintable(c.path) << " for " << c.peer;
    }
    // A served path comes back canonical, so the inside link resolves to the file it points at; a
    // published entry is served to any peer, here 1.2.3.4.
    EXPECT_EQ(p.resolve(r + "/pub/link-in", K::File, "1.2.3.4"), QFileInfo(r + "/pub/a.txt").canonicalFilePath());

    p.withdraw(QStringLiteral("127.0.0.2"), r + "/offer.txt");
    EXPECT_TRUE(p.resolve(r + "/offer.txt", K::File, "127.0.0.2").isEmpty());
    p.unpublish(r + "/pub");
    EXPECT_TRUE(p.resolve(r + "/pub/a.txt", K::File, "127.0.0.5").isEmpty());

    // An entry may be published before it exists (a head image saved later).
    p.publish(paths::userHeadFolder() + "me.jpg");
    // The same published path is refused while the file is missing and served once writeFile has
    // made it; publishing that one file leaves its neighbour other.jpg refused.
    EXPECT_TRUE(p.resolve(r + "/QorData/UserHead/me.jpg", K::File, "127.0.0.5").isEmpty());
    writeFile(r + "/QorData/UserHead/me.jpg", "m");
    EXPECT_FALSE(p.resolve(r + "/QorData/UserHead/me.jpg", K::File, "127.0.0.5").isEmpty());
    EXPECT_TRUE(p.resolve(r + "/QorData/UserHead/other.jpg", K::File, "127.0.0.5").isEmpty());

    // clear also drops the data folders added by publishDataFolders.
    p.clear();
    EXPECT_TRUE(p.resolve(r + "/QorData/SendFace/pic.jpg", K::File, "127.0.0.5").isEmpty());
}
