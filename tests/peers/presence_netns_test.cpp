// SPDX-License-Identifier: GPL-3.0-or-later
// Presence between hosts: qor-peer processes in network namespaces on one
// bridge. Needs root (as in CI); elsewhere the tests report skipped.
#include "peerprocess.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using qor::test::makeNetnsHosts;
using qor::test::removeNetnsHosts;
using Peer = qor::test::PeerProcess;
using qor::test::peerEvent;

class PresenceNetns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_prefix = makeNetnsHosts(QStringLiteral("up"), {QStringLiteral("3")}); }
    static void TearDownTestSuite() { removeNetnsHosts(s_prefix); }
    void SetUp() override
    {
        if (s_prefix.isEmpty())
            GTEST_SKIP() << "network namespaces cannot be made here (needs root and iproute2)";
    }
    std::unique_ptr<Peer> peer(int index, const QString &name, const QString &department = QString())
    {
        QStringList options{QStringLiteral("--name"), name};
        if (!department.isEmpty())
            options << QStringLiteral("--department") << department;
        return std::make_unique<Peer>(QStringLiteral(QOR_PEER_BINARY), s_prefix, index, options);
    }
    static QString s_prefix;
};
QString PresenceNetns::s_prefix;

} // namespace

// Three peers on hosts 1 to 3 must each see the other two come online; A's status and B's
// department changes must then reach the rest, A's manual refresh must be turned down, and C's
// quit must be reported as offline by A and B.
TEST_F(PresenceNetns, PeersSeeEachOtherAndFollowChanges)
{
    auto a = peer(1, QStringLiteral("张三"), QStringLiteral("研发部"));
    auto b = peer(2, QStringLiteral("李四"), QStringLiteral("销售部"));
    auto c = peer(3, QStringLiteral("王五"));
    // An empty key would make every later event match meaningless, so the test stops here instead
    // of waiting in vain.
    const QString ma = a->mac(), mb = b->mac(), mc = c->mac();
    ASSERT_FALSE(ma.isEmpty() || mb.isEmpty() || mc.isEmpty());
    EXPECT_TRUE(a->waitFor(peerEvent("online", mb)) && a->waitFor(peerEvent("online", mc)));
    EXPECT_TRUE(b->waitFor(peerEvent("online", ma)) && b->waitFor(peerEvent("online", mc)));
    // C has no department of its own, yet the online event it gets for A must carry A's department
    // field.
    EXPECT_TRUE(c->waitFor(peerEvent("online", ma, "department", QStringLiteral("研发部"))) &&
                c->waitFor(peerEvent("online", mb)));

    // Status 2 is shown to the others as the name with "[离开]" appended, so both B and C must
    // report that text for A.
    a->command(QStringLiteral("status 2"));
    EXPECT_TRUE(b->waitFor(peerEvent("changed", ma, "text", QStringLiteral("张三[离开]"))));
    EXPECT_TRUE(c->waitFor(peerEvent("changed", ma, "text", QStringLiteral("张三[离开]"))));

    // Both A and C get the change event for B: A checks that it carries the old department, C that
    // it carries the new one.
    b->command(QStringLiteral("department 研发部"));
    EXPECT_TRUE(a->waitFor(peerEvent("changed", mb, "oldDepartment", QStringLiteral("销售部"))));
    EXPECT_TRUE(c->waitFor(peerEvent("changed", mb, "department", QStringLiteral("研发部"))));

    // Within 10 s of start-up a manual refresh does nothing.
    a->command(QStringLiteral("refresh"));
    // Only a refresh event whose done is false or absent matches, since toBool on a missing value
    // gives false.
    EXPECT_TRUE(a->waitFor([](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String("refresh") &&
               !o.value(QStringLiteral("done")).toBool();
    }));

    // Asserted rather than expected, because if C does not quit cleanly no offline event can be
    // waited for.
    ASSERT_TRUE(c->quit());
    EXPECT_TRUE(a->waitFor(peerEvent("offline", mc)));
    EXPECT_TRUE(b->waitFor(peerEvent("offline", mc)));
}

// B turns invisible after A has seen it; C, started later, must see A but never B, while B must
// still learn of C.
TEST_F(PresenceNetns, AnInvisiblePeerIsNotSeenByANewcomerButSeesIt)
{
    auto a = peer(1, QStringLiteral("甲"));
    auto b = peer(2, QStringLiteral("乙"));
    const QString ma = a->mac(), mb = b->mac();
    ASSERT_TRUE(a->waitFor(peerEvent("online", mb)));
    // Status 5 must make B drop out of A's view as an offline event.
    b->command(QStringLiteral("status 5"));
    EXPECT_TRUE(a->waitFor(peerEvent("offline", mb)));

    auto c = peer(3, QStringLiteral("丙"));
    const QString mc = c->mac();
    EXPECT_TRUE(c->waitFor(peerEvent("online", ma)));
    // The invisible peer still takes in the newcomer's announcement.
    EXPECT_TRUE(b->waitFor(peerEvent("online", mc)));
    // Give a late answer from the invisible peer time to arrive, then check.
    qor::test::waitUntil([] { return false; }, 1500);
    // Checked with seen after the fixed wait, not with waitFor, because the event must never
    // arrive.
    EXPECT_FALSE(c->seen(peerEvent("online", mb)));
}

// A sets a 64 x 64 picture; B must store it under a folder named after A's key, in a 40 x 40 and a
// 20 x 20 version.
TEST_F(PresenceNetns, AHeadPictureReachesTheOtherPeerWithItsSmallCopy)
{
    auto a = peer(1, QStringLiteral("甲"));
    auto b = peer(2, QStringLiteral("乙"));
    const QString ma = a->mac();
    ASSERT_TRUE(b->waitFor(peerEvent("online", ma)));
    QTemporaryDir tmp;
    // The source is 64 x 64, neither of the sizes checked below, so both files B holds must have
    // been scaled.
    QImage face(64, 64, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    const QString image = tmp.filePath(QStringLiteral("face.png"));
    ASSERT_TRUE(face.save(image));
    a->command(QStringLiteral("head ") + image);
    ASSERT_TRUE(b->waitFor(peerEvent("head", ma)));
    // B fetched A's picture into its folder for A and made the 20 x 20 copy.
    const QDir heads(b->home() + QStringLiteral("/QorData/UserHead/Peers/") + QString::fromLatin1(ma.toUtf8().toHex()));
    const QStringList files = heads.entryList(QDir::Files);
    // On failure the message lists the file names actually found.
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString &f : files) {
        const QImage got(heads.filePath(f));
        // A file whose name starts with '1' must be 20 x 20; every other file must be 40 x 40.
        EXPECT_EQ(got.size(), f.startsWith(QLatin1Char('1')) ? QSize(20, 20) : QSize(40, 40)) << f.toStdString();
    }
}

namespace {
// Runs iproute2's ip with the given arguments; QProcess::execute returns -2 when the program
// cannot start and -1 when it crashes, so only a real exit code of 0 counts as success.
bool ip(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}
} // namespace

// C starts on a host with no address, must stay silent, and must announce itself with the right IP
// once an address is added.
TEST_F(PresenceNetns, APeerStartedBeforeTheNetworkAnnouncesItselfWhenAnAddressAppears)
{
    // Hosts are named by the suite prefix, a dash and the host index.
    const QString host3 = s_prefix + QStringLiteral("-3");
    // Host 3's addresses are flushed before C starts, so C comes up with no address at all.
    ASSERT_TRUE(ip({QStringLiteral("-n"), host3, QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"),
                    QStringLiteral("eth0")}));
    auto a = peer(1, QStringLiteral("甲"));
    const QString ma = a->mac();
    auto c = peer(3, QStringLiteral("丙"));
    // The predicate never holds: a fixed 2 s wait in which C must not report itself started.
    qor::test::waitUntil([] { return false; }, 2000);
    EXPECT_FALSE(
        c->seen([](const QJsonObject &o) { return o.value(QStringLiteral("event")) == QLatin1String("started"); }));
    ASSERT_TRUE(
        ip({QStringLiteral("-n"), host3, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.0.3/24"),
            QStringLiteral("brd"), QStringLiteral("10.77.0.255"), QStringLiteral("dev"), QStringLiteral("eth0")}));
    // C's key is read only after the address is back, when C has had its chance to start.
    const QString mc = c->mac();
    ASSERT_FALSE(mc.isEmpty());
    EXPECT_TRUE(c->seen(peerEvent("started", mc, "ip", QStringLiteral("10.77.0.3"))));
    // The longer 5000 ms limits leave room for C to notice the new address before announcing.
    EXPECT_TRUE(a->waitFor(peerEvent("online", mc, "ip", QStringLiteral("10.77.0.3")), 5000));
    EXPECT_TRUE(c->waitFor(peerEvent("online", ma), 5000));
}

// The same home folder is used for two runs of a peer on a host with no hardware address; the key
// it reports must be 18 characters and the same in both runs.
TEST_F(PresenceNetns, AMachineWithoutAHardwareAddressKeepsItsMadeUpKey)
{
    // A host whose only interface beside loopback is a tunnel: no hardware address anywhere.
    const QString lone = s_prefix + QStringLiteral("-9");
    // This namespace is made here rather than in SetUpTestSuite, and only a tunnel device is added
    // to it.
    ASSERT_TRUE(ip({QStringLiteral("netns"), QStringLiteral("add"), lone}));
    ASSERT_TRUE(ip({QStringLiteral("-n"), lone, QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("tun0"),
                    QStringLiteral("mode"), QStringLiteral("tun")}));
    // The result is not checked; the test depends only on the tunnel and the given address.
    ip({QStringLiteral("-n"), lone, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
        QStringLiteral("up")});
    // Kept across both runs, so the second run can only give the same key if it reads back what
    // the first left in this folder.
    QTemporaryDir home;
    QStringList keys;
    for (int run = 0; run < 2; ++run) {
        // The address is passed with --ip, as no interface in this namespace has been given one.
        Peer p(QStringLiteral(QOR_PEER_BINARY), s_prefix, 9,
               {QStringLiteral("--ip"), QStringLiteral("10.77.9.9"), QStringLiteral("--name"), QStringLiteral("孤")},
               home.path());
        keys << p.mac();
        ASSERT_TRUE(p.quit());
    }
    EXPECT_EQ(keys.at(0).size(), 18) << keys.at(0).toStdString();
    // Equal keys show that the key is kept in the home folder and not made anew at each start.
    EXPECT_EQ(keys.at(0), keys.at(1));
}
