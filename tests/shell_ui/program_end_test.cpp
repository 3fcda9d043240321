// SPDX-License-Identifier: GPL-3.0-or-later
// The end of Qor: the main window torn down as main() does with every kind of
// window open (runs under the sanitizers), and the real program ending on a
// signal with a colleague on another namespaced host watching.
#include "peerprocess.h"
#include "shellui_fixture.h"

#include "shell/ui/chatwiring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

using namespace qor;
using namespace qor::test;

namespace {

const QString kZhang = QStringLiteral("BBBB00000002");

} // namespace

class ProgramEnd : public MainWindowFixture {};

TEST_F(ProgramEnd, QuittingWithRecentContactsGroupsAndOpenChatsFreesEverythingOnce)
{
    createWindow();
    addColleague(3, kZhang, QStringLiteral("张三"), QStringLiteral("研发部"), {QStringLiteral("G1")});
    ASSERT_TRUE(waitUntil([&] { return window->client().roster().user(kZhang) != nullptr; }));
    TGroupCard card;
    card.GroupID = QStringLiteral("G1");
    card.GroupName = QStringLiteral("项目组");
    ASSERT_TRUE(window->client().groups().StoreGroupCard(card));
    TRoster &roster = window->client().roster();
    roster.AddRecentContact(kZhang, QStringLiteral("张三"), false, false);
    roster.AddRecentContact(card.GroupID, card.GroupName, true, false);
    ASSERT_NE(window->chat().OpenChat(kZhang), nullptr);
    ASSERT_NE(window->chat().OpenGroupChat(card.GroupID), nullptr);
    // The menus as a user leaves them: the main menu with its recent contacts shown once.
    QMenu *menu = window->prepareMainMenu(TfrmAO::MenuUse::Tray);
    menu->popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    menu->hide();
    // Recent contacts change while the window goes: the session's stop may announce them.
    roster.AddRecentContact(QStringLiteral("CCCC00000003"), QStringLiteral("李四"), false, false);

    // As main() ends: aboutToQuit runs FormDestroy, then the window, then the session go.
    window->FormDestroy();
    QCoreApplication::processEvents();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    session.reset();
    SUCCEED(); // the sanitizers judge the teardown
}

class ProgramEndNetns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_prefix = makeNetnsHosts(QStringLiteral("up"), {QStringLiteral("2")}); }
    static void TearDownTestSuite() { removeNetnsHosts(s_prefix); }
    void SetUp() override
    {
        if (s_prefix.isEmpty())
            GTEST_SKIP() << "network namespaces cannot be made here (needs root and iproute2)";
    }
    static QString s_prefix;
};
QString ProgramEndNetns::s_prefix;

// A logout or `kill` ends Qor through its normal shut-down: status 0, and colleagues are told at
// once instead of waiting for its time-out.
TEST_F(ProgramEndNetns, SignalsEndQorAsExitDoes)
{
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        PeerProcess colleague(QStringLiteral(QOR_PEER_BINARY), s_prefix, 2,
                              {QStringLiteral("--name"), QStringLiteral("同事")});
        const QString own = colleague.mac();
        ASSERT_FALSE(own.isEmpty());
        QTemporaryDir home;
        QProcess qor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QOR_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qor.app.info=true"));
        qor.setProcessEnvironment(env);
        qor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // `ip netns exec` replaces itself with the program, so the process is Qor itself.
        qor.start(QStringLiteral("bash"), {QStringLiteral(QOR_SOURCE_DIR "/scripts/netns.sh"), QStringLiteral("exec"),
                                           s_prefix, QStringLiteral("1"), QStringLiteral(QOR_APP_BINARY)});
        ASSERT_TRUE(qor.waitForStarted());
        const auto online = [&own](const QJsonObject &o) {
            return o.value(QStringLiteral("event")) == QLatin1String("online") &&
                   o.value(QStringLiteral("mac")).toString() != own;
        };
        ASSERT_TRUE(colleague.waitFor(online, 60000));
        const QString qorMac = colleague.find(online).value(QStringLiteral("mac")).toString();

        ASSERT_EQ(::kill(pid_t(qor.processId()), signalNumber), 0);
        ASSERT_TRUE(qor.waitForFinished(20000));
        EXPECT_EQ(qor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(qor.exitCode(), 0);
        // Long before the presence time-out.
        EXPECT_TRUE(colleague.waitFor(peerEvent("offline", qorMac), 3000));
    }
}
