// SPDX-License-Identifier: GPL-3.0-or-later
// The message manager's commands of qor-peer, between two namespaced hosts:
// a conversation browsed page by page, searched, exported and deleted, as a
// script or a backup job drives it. Needs root (as in CI); elsewhere the test
// reports skipped.
#include "peerprocess.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Peer = qor::test::PeerProcess;
using qor::test::peerEvent;

// The first event called name that came after the first `after` events.
QJsonObject eventAfter(Peer &p, size_t after, const char *name)
{
    // Scans from index `after` on each event waitFor sees, so events from before the command never
    // match. If waitFor gives up, the object stays empty.
    QJsonObject found;
    p.waitFor([&](const QJsonObject &) {
        const auto &all = p.events();
        for (size_t i = after; i < all.size(); ++i)
            if (all[i].value(QStringLiteral("event")) == QLatin1String(name)) {
                found = all[i];
                return true;
            }
        return false;
    });
    return found;
}

// Runs a command and gives the first event called name that follows it.
QJsonObject ask(Peer &p, const QString &command, const char *name)
{
    // Takes the event count before the command, so an older event of the same name is not
    // returned.
    const size_t before = p.events().size();
    p.command(command);
    return eventAfter(p, before, name);
}

// Collects the "text" of each entry in the "rows" array; missing rows give an empty list.
QStringList texts(const QJsonObject &history)
{
    QStringList out;
    for (const QJsonValue &r : history.value(QStringLiteral("rows")).toArray())
        out << r.toObject().value(QStringLiteral("text")).toString();
    return out;
}

QString line(int i)
{
    return QStringLiteral("第%1条").arg(i) + (i % 7 == 0 ? QStringLiteral("价格") : QString());
}

} // namespace

TEST(HistoryNetns, AConversationIsPagedSearchedExportedAndDeletedThroughQorPeer)
{
    // An empty prefix means the namespaces could not be made.
    QString prefix = qor::test::makeNetnsHosts(QStringLiteral("up"), {QStringLiteral("2")});
    if (prefix.isEmpty())
        GTEST_SKIP() << "network namespaces cannot be made here (needs root and iproute2)";
    // The guard removes the namespaces on every exit from the test, including a failed ASSERT.
    struct Hosts {
        QString &prefix;
        ~Hosts() { qor::test::removeNetnsHosts(prefix); }
    } hosts{prefix};
    Peer a(QStringLiteral(QOR_PEER_BINARY), prefix, 1, {QStringLiteral("--name"), QStringLiteral("张三")});
    Peer b(QStringLiteral(QOR_PEER_BINARY), prefix, 2, {QStringLiteral("--name"), QStringLiteral("李四")});
    const QString ma = a.mac(), mb = b.mac();
    ASSERT_FALSE(ma.isEmpty() || mb.isEmpty());
    // Both peers must see each other online before any chat is sent.
    ASSERT_TRUE(a.waitFor(peerEvent("online", mb)) && b.waitFor(peerEvent("online", ma)));

    constexpr int kLines = 35;
    for (int i = 1; i <= kLines; ++i)
        a.command(QStringLiteral("chat %1 %2").arg(mb, line(i)));
    // Waits until all 35 chat commands have a "sent" event whose result is "sent".
    ASSERT_TRUE(a.waitFor([&](const QJsonObject &) {
        int sent = 0;
        for (const QJsonObject &o : a.events())
            sent += o.value(QStringLiteral("event")) == QLatin1String("sent") &&
                    o.value(QStringLiteral("result")) == QLatin1String("sent");
        return sent == kLines;
    }));

    // The sender's own rows: opened on the last page, then the first.
    QJsonObject h = ask(a, QStringLiteral("history ") + mb, "history");
    EXPECT_EQ(h.value(QStringLiteral("kind")).toString(), QStringLiteral("friend"));
    EXPECT_EQ(h.value(QStringLiteral("page")).toInt(), 2);
    EXPECT_EQ(h.value(QStringLiteral("pages")).toInt(), 2);
    EXPECT_EQ(texts(h), (QStringList{line(31), line(32), line(33), line(34), line(35)}));
    h = ask(a, QStringLiteral("historypage first"), "history");
    EXPECT_EQ(h.value(QStringLiteral("page")).toInt(), 1);
    ASSERT_EQ(texts(h).size(), 30);
    EXPECT_EQ(texts(h).first(), line(1));

    // Unread rows never show: the receiver finds them once it has read them.
    EXPECT_EQ(ask(b, QStringLiteral("search 价格"), "searched").value(QStringLiteral("result")).toString(),
              QStringLiteral("nothing"));
    int shown = 0;
    // Reads are repeated up to 50 times with a 200 ms pause, summing "shown" until all 35 arrive.
    for (int tries = 0; shown < kLines && tries < 50; ++tries) {
        shown += ask(b, QStringLiteral("read ") + ma, "read").value(QStringLiteral("shown")).toInt();
        if (shown < kLines)
            qor::test::waitUntil([] { return false; }, 200);
    }
    ASSERT_EQ(shown, kLines);
    // A search emits both "searched" and "history"; both are looked for after this same index.
    const size_t beforeSearch = b.events().size();
    b.command(QStringLiteral("search 价格"));
    EXPECT_EQ(eventAfter(b, beforeSearch, "searched").value(QStringLiteral("result")).toString(),
              QStringLiteral("found"));
    h = eventAfter(b, beforeSearch, "history");
    EXPECT_EQ(h.value(QStringLiteral("kind")).toString(), QStringLiteral("search"));
    EXPECT_EQ(texts(h), (QStringList{line(7), line(14), line(21), line(28), line(35)}));
    // A "from" later than "to" is refused with beginAfterEnd.
    EXPECT_EQ(ask(b, QStringLiteral("search from=2030-01-01T00:00:00 to=2020-01-01T00:00:00 价格"), "searched")
                  .value(QStringLiteral("result"))
                  .toString(),
              QStringLiteral("beginAfterEnd"));

    // Every page exported in order, then every page deleted; the colleague's copy stays.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // The conversation's history is opened again before the export.
    ask(a, QStringLiteral("history ") + mb, "history");
    const QJsonObject exported = ask(a, QStringLiteral("export ") + out.filePath(QStringLiteral("backup")), "exported");
    EXPECT_EQ(exported.value(QStringLiteral("result")).toString(), QStringLiteral("written"));
    EXPECT_EQ(exported.value(QStringLiteral("rows")).toInt(), kLines);
    // Exporting to the path "backup" writes the file backup.txt.
    const QString text = QString::fromUtf8(qor::test::readFile(out.filePath(QStringLiteral("backup.txt"))));
    qsizetype at = 0;
    // Each indexOf starts where the previous line was found, so the lines are checked for order as
    // well as presence.
    for (int i = 1; i <= kLines; ++i) {
        at = text.indexOf(line(i), at);
        ASSERT_GE(at, 0) << "line " << i << " missing or out of order";
    }
    const QJsonObject deleted = ask(a, QStringLiteral("deletehistory all"), "historyDeleted");
    EXPECT_TRUE(deleted.value(QStringLiteral("ok")).toBool());
    h = ask(a, QStringLiteral("history ") + mb, "history");
    EXPECT_EQ(h.value(QStringLiteral("pages")).toInt(), 0);
    EXPECT_TRUE(texts(h).isEmpty());
    // Deleting on A leaves B's copy with its 2 pages.
    h = ask(b, QStringLiteral("history ") + ma, "history");
    EXPECT_EQ(h.value(QStringLiteral("pages")).toInt(), 2);
}
