// SPDX-License-Identifier: GPL-3.0-or-later
// The shared catalogue between hosts: qor-peer processes in network
// namespaces on one bridge. Needs root (as in CI); elsewhere the tests report
// skipped.
#include "peerprocess.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using qor::test::makeNetnsHosts;
using qor::test::peerEvent;
using qor::test::readFile;
using qor::test::removeNetnsHosts;
using qor::test::writeFile;
using Peer = qor::test::PeerProcess;

class SharingNetns : public ::testing::Test {
protected:
    // The namespaces are made once for the whole suite and removed after it. An empty prefix means
    // they could not be made.
    static void SetUpTestSuite() { s_prefix = makeNetnsHosts(QStringLiteral("up"), {QStringLiteral("2")}); }
    static void TearDownTestSuite() { removeNetnsHosts(s_prefix); }
    void SetUp() override
    {
        // Each test is skipped rather than failed when no namespaces exist.
        if (s_prefix.isEmpty())
            GTEST_SKIP() << "network namespaces cannot be made here (needs root and iproute2)";
    }
    // Starts the peer binary inside namespace host index of the prefix, under the given display
    // name.
    std::unique_ptr<Peer> peer(int index, const QString &name)
    {
        return std::make_unique<Peer>(QStringLiteral(QOR_PEER_BINARY), s_prefix, index,
                                      QStringList{QStringLiteral("--name"), name});
    }
    // Matches an event by its name and one string field, e.g. "shared" whose "path" equals the
    // share path.
    static std::function<bool(const QJsonObject &)> event(const char *name, const char *key, const QString &value)
    {
        return [name, key, value](const QJsonObject &o) {
            return o.value(QStringLiteral("event")) == QLatin1String(name) &&
                   o.value(QLatin1String(key)).toString() == value;
        };
    }
    // Matches the end of a download by its local destination and end code (1 done, 0 refused).
    static std::function<bool(const QJsonObject &)> ended(const QString &local, int code)
    {
        return [local, code](const QJsonObject &o) {
            return o.value(QStringLiteral("event")) == QLatin1String("downloadEnd") &&
                   o.value(QStringLiteral("local")).toString() == local &&
                   o.value(QStringLiteral("code")).toInt() == code;
        };
    }
    static QString s_prefix;
};
QString SharingNetns::s_prefix;

} // namespace

TEST_F(SharingNetns, AFolderSharedOnOneHostIsListedAndDownloadedOnTheOther)
{
    QTemporaryDir disk;
    const QString folder = disk.filePath(QStringLiteral("报告"));
    // 2 MiB + 17 bytes in a non-repeating-per-byte pattern (i*31+7 truncated to char), so
    // misplaced or lost chunks fail the comparison.
    QByteArray big(2 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 + 7);
    writeFile(folder + QStringLiteral("/a.txt"), "hello");
    writeFile(folder + QStringLiteral("/深/b.bin"), big);
    const QString secret = disk.filePath(QStringLiteral("secret.txt"));
    writeFile(secret, "never shared");
    const QString own = disk.filePath(QStringLiteral("own.txt"));
    writeFile(own, "from my own server");

    auto a = peer(1, QStringLiteral("甲"));
    auto b = peer(2, QStringLiteral("乙"));
    const QString ma = a->mac(), mb = b->mac();
    ASSERT_FALSE(ma.isEmpty() || mb.isEmpty());
    // Each peer must see the other online before any sharing starts.
    ASSERT_TRUE(b->waitFor(peerEvent("online", ma)));
    ASSERT_TRUE(a->waitFor(peerEvent("online", mb)));

    // A shared folder is reported with a trailing backslash; the shared file below keeps its plain
    // path.
    const QString sharePath = folder + u'\\';
    a->command(QStringLiteral("share 办公共享 ") + folder);
    ASSERT_TRUE(a->waitFor(event("shared", "path", sharePath)));
    a->command(QStringLiteral("share 其他共享 ") + own);
    ASSERT_TRUE(a->waitFor(event("shared", "path", own)));

    b->command(QStringLiteral("catalogues"));
    // Waits for a catalogue event from 甲 that lists the folder with its category and the folder
    // type 目录.
    ASSERT_TRUE(b->waitFor([&](const QJsonObject &o) {
        if (o.value(QStringLiteral("event")) != QLatin1String("catalogue") ||
            o.value(QStringLiteral("mac")).toString() != ma)
            return false;
        for (const QJsonValue &e : o.value(QStringLiteral("entries")).toArray())
            if (e.toObject().value(QStringLiteral("path")).toString() == sharePath &&
                e.toObject().value(QStringLiteral("category")).toString() == QStringLiteral("办公共享") &&
                e.toObject().value(QStringLiteral("type")).toString() == QStringLiteral("目录"))
                return true;
        return false;
    }));

    QTemporaryDir out;
    // The download command takes the owner's MAC, the share path and a destination folder; the
    // folder arrives under its own name.
    b->command(QStringLiteral("download ") + ma + u' ' + sharePath + u' ' + out.path());
    const QString got = out.filePath(QStringLiteral("报告"));
    ASSERT_TRUE(b->waitFor(ended(got, 1), 30000));
    EXPECT_EQ(readFile(got + QStringLiteral("/a.txt")), QByteArray("hello"));
    EXPECT_EQ(readFile(got + QStringLiteral("/深/b.bin")), big);

    // Never shared, or outside the share: refused by the owner's server.
    b->command(QStringLiteral("download ") + ma + u' ' + secret + u' ' + out.path());
    // The destination is out/secret.txt; the code is 0 and no file is created.
    EXPECT_TRUE(b->waitFor(ended(out.filePath(QStringLiteral("secret.txt")), 0), 30000));
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("secret.txt"))));

    // Deleted from the catalogue: refused from then on.
    a->command(QStringLiteral("unshare ") + sharePath);
    ASSERT_TRUE(a->waitFor(event("unshared", "path", sharePath)));
    QTemporaryDir out2;
    b->command(QStringLiteral("download ") + ma + u' ' + sharePath + u' ' + out2.path());
    EXPECT_TRUE(b->waitFor(ended(out2.filePath(QStringLiteral("报告")), 0), 30000));
    EXPECT_FALSE(QFile::exists(out2.filePath(QStringLiteral("报告/a.txt"))));

    // The own catalogue downloads through 127.0.0.1.
    a->command(QStringLiteral("catalogues"));
    ASSERT_TRUE(a->waitFor([&](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String("catalogue") &&
               o.value(QStringLiteral("ip")).toString() == QLatin1String("127.0.0.1") &&
               o.value(QStringLiteral("entries")).toArray().size() == 1;
    }));
    // 甲 downloads its own file from its own server.
    a->command(QStringLiteral("download ") + ma + u' ' + own + u' ' + out2.path());
    ASSERT_TRUE(a->waitFor(ended(out2.filePath(QStringLiteral("own.txt")), 1), 30000));
    EXPECT_EQ(readFile(out2.filePath(QStringLiteral("own.txt"))), QByteArray("from my own server"));
}
