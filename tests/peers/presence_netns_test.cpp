// Presence between hosts: qor-peer processes in network namespaces on one
// bridge. Needs root (as in CI); elsewhere the tests report skipped.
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
#include <unistd.h>

namespace {

const QString kNetns = QStringLiteral(QOR_SOURCE_DIR "/scripts/netns.sh");

QString runScript(const QStringList &args, bool *ok = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{kNetns} + args);
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// One qor-peer on host `index`, its events collected as JSON objects.
class Peer {
public:
    // home: the data root, a fresh one when empty.
    Peer(const QString &prefix, int index, const QStringList &options, const QString &home = QString())
        : m_homePath(home.isEmpty() ? m_home.path() : home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QOR_HOME"), m_homePath);
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_proc.start(QStringLiteral("bash"), QStringList{kNetns, QStringLiteral("exec"), prefix, QString::number(index),
                                                         QStringLiteral(QOR_PEER_BINARY)} +
                                                 options);
    }
    ~Peer()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    void command(const QString &line) { m_proc.write((line + QLatin1Char('\n')).toUtf8()); }
    // Waits until an event satisfies pred (events seen earlier count too).
    bool waitFor(const std::function<bool(const QJsonObject &)> &pred, int timeoutMs = 15000)
    {
        return qor::test::waitUntil([&] { return std::any_of(m_events.begin(), m_events.end(), pred); }, timeoutMs);
    }
    bool seen(const std::function<bool(const QJsonObject &)> &pred) const
    {
        return std::any_of(m_events.begin(), m_events.end(), pred);
    }
    QString mac()
    {
        waitFor([](const QJsonObject &o) { return o.value(QStringLiteral("event")) == QLatin1String("started"); });
        for (const QJsonObject &o : m_events)
            if (o.value(QStringLiteral("event")) == QLatin1String("started"))
                return o.value(QStringLiteral("mac")).toString();
        return QString();
    }
    bool quit()
    {
        command(QStringLiteral("quit"));
        return m_proc.waitForFinished(10000);
    }

private:
    void read()
    {
        m_buffer += m_proc.readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject o = QJsonDocument::fromJson(m_buffer.left(nl)).object();
            m_buffer.remove(0, nl + 1);
            if (!o.isEmpty())
                m_events.push_back(o);
        }
    }

public:
    QString home() const { return m_homePath; }

private:
    QTemporaryDir m_home;
    QString m_homePath;
    QProcess m_proc;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_events;
};

auto event(const char *name, const QString &mac, const char *key = nullptr, const QString &value = QString())
{
    return [=](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String(name) && o.value(QStringLiteral("mac")) == mac &&
               (!key || o.value(QLatin1String(key)).toVariant().toString() == value);
    };
}

class PresenceNetns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0)
            return;
        s_prefix = runScript({QStringLiteral("name")});
        bool ok = false;
        runScript({QStringLiteral("up"), s_prefix, QStringLiteral("3")}, &ok);
        if (!ok)
            s_prefix.clear();
    }
    static void TearDownTestSuite()
    {
        if (!s_prefix.isEmpty())
            runScript({QStringLiteral("down"), s_prefix});
        s_prefix.clear();
    }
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
        return std::make_unique<Peer>(s_prefix, index, options);
    }
    static QString s_prefix;
};
QString PresenceNetns::s_prefix;

} // namespace

TEST_F(PresenceNetns, PeersSeeEachOtherAndFollowChanges)
{
    auto a = peer(1, QStringLiteral("张三"), QStringLiteral("研发部"));
    auto b = peer(2, QStringLiteral("李四"), QStringLiteral("销售部"));
    auto c = peer(3, QStringLiteral("王五"));
    const QString ma = a->mac(), mb = b->mac(), mc = c->mac();
    ASSERT_FALSE(ma.isEmpty() || mb.isEmpty() || mc.isEmpty());
    EXPECT_TRUE(a->waitFor(event("online", mb)) && a->waitFor(event("online", mc)));
    EXPECT_TRUE(b->waitFor(event("online", ma)) && b->waitFor(event("online", mc)));
    EXPECT_TRUE(c->waitFor(event("online", ma, "department", QStringLiteral("研发部"))) &&
                c->waitFor(event("online", mb)));

    a->command(QStringLiteral("status 2"));
    EXPECT_TRUE(b->waitFor(event("changed", ma, "text", QStringLiteral("张三[离开]"))));
    EXPECT_TRUE(c->waitFor(event("changed", ma, "text", QStringLiteral("张三[离开]"))));

    b->command(QStringLiteral("department 研发部"));
    EXPECT_TRUE(a->waitFor(event("changed", mb, "oldDepartment", QStringLiteral("销售部"))));
    EXPECT_TRUE(c->waitFor(event("changed", mb, "department", QStringLiteral("研发部"))));

    // Within 10 s of start-up a manual refresh does nothing.
    a->command(QStringLiteral("refresh"));
    EXPECT_TRUE(a->waitFor([](const QJsonObject &o) {
        return o.value(QStringLiteral("event")) == QLatin1String("refresh") &&
               !o.value(QStringLiteral("done")).toBool();
    }));

    ASSERT_TRUE(c->quit());
    EXPECT_TRUE(a->waitFor(event("offline", mc)));
    EXPECT_TRUE(b->waitFor(event("offline", mc)));
}

TEST_F(PresenceNetns, AnInvisiblePeerIsNotSeenByANewcomerButSeesIt)
{
    auto a = peer(1, QStringLiteral("甲"));
    auto b = peer(2, QStringLiteral("乙"));
    const QString ma = a->mac(), mb = b->mac();
    ASSERT_TRUE(a->waitFor(event("online", mb)));
    b->command(QStringLiteral("status 5"));
    EXPECT_TRUE(a->waitFor(event("offline", mb)));

    auto c = peer(3, QStringLiteral("丙"));
    const QString mc = c->mac();
    EXPECT_TRUE(c->waitFor(event("online", ma)));
    EXPECT_TRUE(b->waitFor(event("online", mc)));
    // Give a late answer from the invisible peer time to arrive, then check.
    qor::test::waitUntil([] { return false; }, 1500);
    EXPECT_FALSE(c->seen(event("online", mb)));
}

TEST_F(PresenceNetns, AHeadPictureReachesTheOtherPeerWithItsSmallCopy)
{
    auto a = peer(1, QStringLiteral("甲"));
    auto b = peer(2, QStringLiteral("乙"));
    const QString ma = a->mac();
    ASSERT_TRUE(b->waitFor(event("online", ma)));
    QTemporaryDir tmp;
    QImage face(64, 64, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    const QString image = tmp.filePath(QStringLiteral("face.png"));
    ASSERT_TRUE(face.save(image));
    a->command(QStringLiteral("head ") + image);
    ASSERT_TRUE(b->waitFor(event("head", ma)));
    // B fetched A's picture into its folder for A and made the 20 x 20 copy.
    const QDir heads(b->home() + QStringLiteral("/QorData/UserHead/Peers/") + QString::fromLatin1(ma.toUtf8().toHex()));
    const QStringList files = heads.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString &f : files) {
        const QImage got(heads.filePath(f));
        EXPECT_EQ(got.size(), f.startsWith(QLatin1Char('1')) ? QSize(20, 20) : QSize(40, 40)) << f.toStdString();
    }
}

namespace {
bool ip(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}
} // namespace

TEST_F(PresenceNetns, APeerStartedBeforeTheNetworkAnnouncesItselfWhenAnAddressAppears)
{
    const QString host3 = s_prefix + QStringLiteral("-3");
    ASSERT_TRUE(ip({QStringLiteral("-n"), host3, QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"),
                    QStringLiteral("eth0")}));
    auto a = peer(1, QStringLiteral("甲"));
    const QString ma = a->mac();
    auto c = peer(3, QStringLiteral("丙"));
    qor::test::waitUntil([] { return false; }, 2000);
    EXPECT_FALSE(
        c->seen([](const QJsonObject &o) { return o.value(QStringLiteral("event")) == QLatin1String("started"); }));
    ASSERT_TRUE(
        ip({QStringLiteral("-n"), host3, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.0.3/24"),
            QStringLiteral("brd"), QStringLiteral("10.77.0.255"), QStringLiteral("dev"), QStringLiteral("eth0")}));
    const QString mc = c->mac();
    ASSERT_FALSE(mc.isEmpty());
    EXPECT_TRUE(c->seen(event("started", mc, "ip", QStringLiteral("10.77.0.3"))));
    EXPECT_TRUE(a->waitFor(event("online", mc, "ip", QStringLiteral("10.77.0.3")), 5000));
    EXPECT_TRUE(c->waitFor(event("online", ma), 5000));
}

TEST_F(PresenceNetns, AMachineWithoutAHardwareAddressKeepsItsMadeUpKey)
{
    // A host whose only interface beside loopback is a tunnel: no hardware address anywhere.
    const QString lone = s_prefix + QStringLiteral("-9");
    ASSERT_TRUE(ip({QStringLiteral("netns"), QStringLiteral("add"), lone}));
    ASSERT_TRUE(ip({QStringLiteral("-n"), lone, QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("tun0"),
                    QStringLiteral("mode"), QStringLiteral("tun")}));
    ip({QStringLiteral("-n"), lone, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
        QStringLiteral("up")});
    QTemporaryDir home;
    QStringList keys;
    for (int run = 0; run < 2; ++run) {
        Peer p(s_prefix, 9,
               {QStringLiteral("--ip"), QStringLiteral("10.77.9.9"), QStringLiteral("--name"), QStringLiteral("孤")},
               home.path());
        keys << p.mac();
        ASSERT_TRUE(p.quit());
    }
    EXPECT_EQ(keys.at(0).size(), 18) << keys.at(0).toStdString();
    EXPECT_EQ(keys.at(0), keys.at(1));
}
