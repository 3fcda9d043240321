// SPDX-License-Identifier: GPL-3.0-or-later
// The message manager on a large store: a content search over everything,
// opening a long conversation on its last page and flipping pages, exporting
// it as text and deleting it. Each figure comes with a baseline measured in
// the same run on the same file:
//   search   the described statements (LIKE over both logs: count, page start, page)
//   open     the conversation's last page read by row offset
//   export   reading the same rows and writing their stored text unformatted
//   delete   reading the same rows once
// and what the content index costs: its share of the file, single inserts
// with and without it, and building it over the whole store (the one-time
// upgrade of an older file).
//
//   QOR_BENCH_MESSAGES  stored messages (default 1000000; the long conversation holds a tenth)
//   QOR_BENCH_DIR       where to build the file (default a temporary folder)
//   QOR_BENCH_NO_CACHE  set: fill the store even when a filled copy is kept
//
// Filling a million messages takes minutes, so a filled store is kept beside
// the benchmark (history-store-cache/) and copied for each run. Its name holds
// the message count, kFillVersion and a hash of the schema a new file gets, so
// a changed schema or fill makes a new one (older copies are removed).
#include "common/messagetypes.h"
#include "common/tdatetime.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "history/core/historyexport.h"
#include "history/core/messagehistory.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/rowset.h"
#include "store/searchindex.h"
#include "transport/core/udpobject.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "benchutil.h"

using namespace qor;
using bench::median;
using bench::storedContent;

namespace {

constexpr int kUsers = 200;
constexpr int kGroups = 50;
const QString kLong = QStringLiteral("A0B0C0FFFFFF");
const QString kWord = QStringLiteral("$71$6F$72"); // "qor", in one message of 500
// Raise when fill() writes other rows.
constexpr int kFillVersion = 1;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QString mac(int i)
{
    return QStringLiteral("%1").arg(0xA0B0C0D00000LL + i, 12, 16, QLatin1Char('0')).toUpper();
}

void fill(TDMOperate &dm, int messages)
{
    QRandomGenerator rng(42);
    TFontBlock font;
    const TDateTime start(45000);
    for (int done = 0; done < messages;) {
        Transaction tx(dm.connection());
        for (int i = 0; i < 20000 && done < messages; ++i, ++done) {
            const TDateTime when(start.value + double(done) / 2000.0);
            const QString content = storedContent(rng, done % 500 == 0);
            if (done % 10 == 0)
                dm.AddUserMessage(QStringLiteral("长谈"), QStringLiteral("10.0.0.9"), QStringLiteral("我"), kLong,
                                  content, font, when, 0, 1, done % 20 == 0 ? 1 : 0);
            else if (done % 2 == 0)
                dm.AddUserMessage(QStringLiteral("发送者"), QStringLiteral("10.0.0.1"), QStringLiteral("收件人"),
                                  mac(done % kUsers), content, font, when, 0, 1, 0);
            else
                dm.AddGroupMessage(QStringLiteral("发送者"), QStringLiteral("10.0.0.1"), QStringLiteral("群"),
                                   QStringLiteral("G%1").arg(done % kGroups), content, font, when, 0, 1, 0);
        }
        if (!tx.commit())
            std::exit(1);
    }
}

// The schema a new file gets, tables, indexes and triggers, as one short hash.
QString schemaHash(SqlConnection &c)
{
    TRowSet rows;
    c.query(QStringLiteral("select type, name, sql from sqlite_master order by type, name"), {}, rows);
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QVariantList &r : std::as_const(rows.rows))
        for (const QVariant &v : r)
            h.addData(v.toString().toUtf8() + '\0');
    return QString::fromLatin1(h.result().toHex().left(16));
}

// The filled store at path (just created, open in dm): copied from the kept
// one when there is one for this schema and size, else filled and kept.
bool prepareStore(TDMOperate &dm, const QString &path, const QString &password, int messages)
{
    const QDir cacheDir(QCoreApplication::applicationDirPath() + QStringLiteral("/history-store-cache"));
    const QString cached = cacheDir.filePath(
        QStringLiteral("store-%1-v%2-%3.qor").arg(messages).arg(kFillVersion).arg(schemaHash(dm.connection())));
    const bool useCache = qEnvironmentVariableIsEmpty("QOR_BENCH_NO_CACHE");
    QElapsedTimer t;
    t.start();
    if (useCache && QFileInfo::exists(cached)) {
        dm.CloseDatabase();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        if (!QFile::copy(cached, path) || !dm.OpenDatabase(path, password))
            return false;
        std::printf("history.fill_copied %.3f s (%s)\n", ms(t) / 1000.0, qPrintable(QFileInfo(cached).fileName()));
        return true;
    }
    fill(dm, messages);
    std::printf("history.fill %.3f s\n", ms(t) / 1000.0);
    if (!dm.connection().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        return false;
    if (useCache) {
        QDir().mkpath(cacheDir.path());
        for (const QString &old : cacheDir.entryList({QStringLiteral("store-*.qor")}))
            QFile::remove(cacheDir.filePath(old));
        // Copied under another name first, so a run cut short leaves no half copy.
        const QString part = cached + QStringLiteral(".part");
        QFile::remove(part);
        if (QFile::copy(path, part))
            QFile::rename(part, cached);
    }
    return true;
}

// How late the main thread handles what is posted to it, every 10 ms from a
// thread of its own, until stop() (which gives the longest wait in ms).
class LoopProbe {
public:
    LoopProbe()
        : m_thread([this] {
              while (m_running) {
                  const qint64 posted = m_clock.nsecsElapsed();
                  QMetaObject::invokeMethod(QCoreApplication::instance(), [this, posted] {
                      m_longest = std::max(m_longest.load(), double(m_clock.nsecsElapsed() - posted) / 1e6);
                  });
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    double stop()
    {
        m_running = false;
        m_thread.join();
        QCoreApplication::processEvents();
        return m_longest;
    }

private:
    const QElapsedTimer m_clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    std::atomic<bool> m_running{true};
    std::atomic<double> m_longest{0};
    std::thread m_thread;
};

// The described statements of a content search: count, page start, page.
QList<int> plainSearch(SqlConnection &c, const QString &word, int page, int &count)
{
    const QString where =
        QStringLiteral(" where IsRead = 1 and SendDate between ? and ? and (SendMsg LIKE ? and IsPicture = 0)");
    const QVariantList b{QStringLiteral("1899-12-30 00:00:00"), QStringLiteral("7000-12-31 23:59:59"),
                         QStringLiteral("%") + word + QStringLiteral("%")};
    QVariant v;
    c.scalar(QStringLiteral("select Count(1) from (select SendDate from Tb_Talk_Group") + where +
                 QStringLiteral(" union all select SendDate from Tb_Talk_User") + where + QStringLiteral(") aa"),
             b + b, v);
    count = v.toInt();
    const int skip = (std::max(1, (count + page - 1) / page) - 1) * page;
    c.scalar(QStringLiteral("select Max(ID) from (select ID from (select ID from Tb_Talk_Group") + where +
                 QStringLiteral(" union all select ID from Tb_Talk_User") + where +
                 QStringLiteral(") aa order by ID limit ?) bb"),
             b + b + QVariantList{skip}, v);
    const int from = skip > 0 ? v.toInt() : 0;
    TRowSet rows;
    c.query(QStringLiteral("select * from (select *,1 as IsGroup from Tb_Talk_Group") + where +
                QStringLiteral(" and ID > ? union all select *,0 as IsGroup from Tb_Talk_User") + where +
                QStringLiteral(" and ID > ?) aa order by ID limit ?"),
            b + QVariantList{from} + b + QVariantList{from, page}, rows);
    QList<int> ids;
    for (int i = 0; i < rows.size(); ++i)
        ids << int(rows.integer(i, QStringLiteral("ID")));
    return ids;
}

void print(const char *name, double value, const char *unit, double baseline)
{
    std::printf("history.%s %.3f %s\n", name, value, unit);
    std::printf("history.%s.baseline %.3f %s\n", name, baseline, unit);
    if (baseline > 0)
        std::printf("history.%s.ratio %.2f\n", name, value / baseline);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int messages = bench::envInt("QOR_BENCH_MESSAGES", 1000000);
    QTemporaryDir tmp(qEnvironmentVariable("QOR_BENCH_DIR", QDir::tempPath()) + QStringLiteral("/qor-hbench-XXXXXX"));
    const QString path = tmp.filePath(QStringLiteral("history.qor"));
    // The session below keeps its folders in here.
    qputenv("QOR_HOME", tmp.path().toLocal8Bit());
    const QString password = databasePassword();
    std::printf("history.messages %d count\n", messages);
    std::fflush(stdout);

    TDMOperate dm;
    QElapsedTimer t;
    if (!CreateDatabaseFile(path, password) || !TDbUpdate(dm, password).UpgradeDatabase(path) ||
        !dm.OpenDatabase(path, password)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        return 1;
    }
    if (!prepareStore(dm, path, password, messages)) {
        std::fprintf(stderr, "cannot fill %s\n", qPrintable(path));
        return 1;
    }
    std::printf("history.file %.1f MiB\n", double(QFileInfo(path).size()) / 1048576.0);
    std::fflush(stdout);

    TMessageHistory history(dm);
    const QDateTime begin(QDate(1900, 1, 1), QTime(0, 0)), end(QDate(7000, 12, 31), QTime(23, 59, 59));

    // Content search: count and the last page, a write in between as in use.
    {
        std::vector<double> ours, plain;
        for (int i = 0; i < 5; ++i) {
            dm.AddGroupMessage(QStringLiteral("w"), QStringLiteral("ip"), QStringLiteral("g"), QStringLiteral("G0"),
                               QStringLiteral("$20"), TFontBlock(), TDateTime::now(), 0, 1, 0);
            t.start();
            history.Search(QString(), QStringLiteral("qor"), begin, end);
            ours.push_back(ms(t));
            QList<int> shown;
            for (const TStoredMessage &m : history.pageRows())
                shown << m.ID;
            int count = 0;
            t.start();
            const QList<int> expected = plainSearch(dm.connection(), kWord, TMessageHistory::kPageRows, count);
            plain.push_back(ms(t));
            if (shown != expected || count != messages / 500 ||
                history.title() != QStringLiteral("  搜索到%1条记录").arg(count)) {
                std::fprintf(stderr, "search results differ (%d rows, %d/%d shown, %s)\n", count, int(shown.size()),
                             int(expected.size()), qPrintable(history.title()));
                return 3;
            }
        }
        print("search_ms", median(ours), "ms", median(plain));
    }

    // Opening the long conversation on its last page, then page flips.
    {
        std::vector<double> open, flips, plain;
        QRandomGenerator rng(7);
        for (int i = 0; i < 20; ++i) {
            t.start();
            history.OpenFriendConversation(QStringLiteral("长谈"), kLong);
            open.push_back(ms(t));
            if (history.pageModel().rowCount() == 0)
                return 4;
            TRowSet rows;
            t.start();
            dm.connection().query(
                QStringLiteral("select * from Tb_Talk_User where IsRead = 1 and MAC = ? order by ID "
                               "limit ? offset ?"),
                {kLong, TMessageHistory::kPageRows, (history.pageCount() - 1) * TMessageHistory::kPageRows}, rows);
            plain.push_back(ms(t));
            for (int k = 0; k < 5; ++k) {
                const int page = 1 + int(rng.bounded(history.pageCount()));
                t.start();
                history.ShowPage(page);
                flips.push_back(ms(t));
            }
        }
        print("open_last_page_ms", median(open), "ms", median(plain));
        std::printf("history.open_last_page_max %.3f ms\n", *std::max_element(open.begin(), open.end()));
        print("page_flip_ms", median(flips), "ms", median(plain));
        std::printf("history.page_flip_max %.3f ms\n", *std::max_element(flips.begin(), flips.end()));
    }

    // Export of the long conversation through the event loop, as the window runs it.
    int longRows = 0;
    dm.CountUserHistory(THistoryFilter::fromTexts({}, kLong, {}, {}, {}), longRows);
    {
        history.OpenFriendConversation(QStringLiteral("长谈"), kLong);
        THistoryExport job(dm);
        QEventLoop loop;
        int progressSteps = 0;
        double longestStep = 0;
        QElapsedTimer step;
        QObject::connect(&job, &THistoryExport::progress, [&](int, int) {
            if (step.isValid())
                longestStep = std::max(longestStep, ms(step));
            ++progressSteps;
            step.start();
        });
        bool written = false;
        QObject::connect(&job, &THistoryExport::finished, [&](THistoryExport::Result r) {
            written = r == THistoryExport::Result::Written;
            loop.quit();
        });
        const QString file = tmp.filePath(QStringLiteral("export.txt"));
        t.start();
        job.start(history.view(), file);
        loop.exec();
        const double exportMs = ms(t);
        if (!written)
            return 5;
        // Baseline: the same rows read at once and their stored text written as it is.
        t.start();
        {
            TRowSet rows;
            dm.connection().query(QStringLiteral("select * from Tb_Talk_User where IsRead = 1 and MAC = ? order by ID"),
                                  {kLong}, rows);
            QFile f(tmp.filePath(QStringLiteral("plain.txt")));
            f.open(QIODevice::WriteOnly);
            for (int i = 0; i < rows.size(); ++i)
                f.write(rows.text(i, QStringLiteral("SendMsg")).toUtf8() + '\n');
        }
        const double plainMs = ms(t);
        print("export_msgs_per_s", longRows / (exportMs / 1000.0), "msg/s", longRows / (plainMs / 1000.0));
        // Where an export's time goes: reading the rows by chunks, and turning them into text.
        {
            QList<TStoredMessage> all, chunk;
            t.start();
            int last = 0;
            while (history.view().fetch(dm, last, THistoryExport::kChunkRows, chunk) && !chunk.isEmpty()) {
                last = chunk.last().ID;
                all += chunk;
            }
            std::printf("history.export_read %.3f ms\n", ms(t));
            t.start();
            qsizetype size = 0;
            for (const TStoredMessage &m : std::as_const(all))
                size += ExportText(m).size();
            std::printf("history.export_format %.3f ms (%lld characters)\n", ms(t), qint64(size));
        }
        std::printf("history.export_progress_steps %d count\n", progressSteps);
        std::printf("history.export_longest_step %.3f ms\n", longestStep);
        std::printf("history.export_file %.1f MiB\n",
                    double(QFileInfo(tmp.filePath(QStringLiteral("export.txt"))).size()) / 1048576.0);
    }

    // Deleting the long conversation (every page of its view).
    {
        t.start();
        {
            TRowSet rows;
            dm.connection().query(QStringLiteral("select * from Tb_Talk_User where IsRead = 1 and MAC = ?"), {kLong},
                                  rows);
        }
        const double plainMs = ms(t);
        // The deletion as the window commands it, through the session: a chat
        // arriving meanwhile comes in through its engine and must be stored.
        TQorClient session(dm);
        TQorClient::Options o;
        o.bindAddress = QHostAddress(QStringLiteral("127.0.0.1"));
        o.port = 0;
        o.filePort = 0;
        session.setOptions(o);
        session.setIdentity(
            {QStringLiteral("benchpc"), QStringLiteral("127.0.0.1"), QStringLiteral("A0B0C0EEEEEE"), QString()});
        session.sender().setSendFunction([](const QString &, const QString &, const QString &, const QByteArray &,
                                            const QByteArray &, const QByteArray &, const QByteArray &, qint32) {});
        TUserCard talker;
        talker.UserMac = kLong;
        talker.UserName = QStringLiteral("长谈");
        talker.UserIP = QStringLiteral("127.0.0.2");
        talker.UserGroup = QStringLiteral("销售部");
        talker.UserHead = QStringLiteral("7");
        talker.UserPCName = QStringLiteral("talkerpc");
        const QByteArray talkerHeader = encodeMsgHeader(buildMsgHeader(1, talker.UserName, kLong, {}));
        TUdpObject peer(encodeMsgHeader(buildMsgHeader(0, talker.UserName, kLong, {})));
        peer.SetBindAddress(QHostAddress(talker.UserIP));
        peer.SetPort(0);
        if (!dm.SaveUser(talker, {}, false) || (session.loadRoster(), !session.startEngine()) || !peer.SetActive(true))
            return 7;
        TMessageHistory &deleting = session.history();
        deleting.OpenFriendConversation(talker.UserName, kLong);
        QEventLoop loop;
        bool ok = false, finished = false;
        int steps = 0;
        QObject::connect(&deleting, &TMessageHistory::deleteProgress, [&](int, int) { ++steps; });
        QObject::connect(&deleting, &TMessageHistory::deleteFinished, [&](bool r) {
            ok = r;
            finished = true;
            loop.quit();
        });
        QElapsedTimer sentAt;
        double handledAfter = -1;
        bool handledAfterCommit = false;
        QObject::connect(&session.chat(), &TChatService::chatReceived, [&] {
            handledAfter = ms(sentAt);
            handledAfterCommit = finished;
        });
        LoopProbe probe;
        t.start();
        const bool started = deleting.DeleteAll();
        QTimer::singleShot(50, [&] {
            sentAt.start();
            peer.Send(QStringLiteral("127.0.0.1"), session.identity().macKey, QStringLiteral("during"),
                      QByteArray(kGroupCardSize, 0), QByteArray(kUserCardSize, 0),
                      encodeFontBlock(TFontBlock::defaultBlock()), talkerHeader, 1, 1, 0, 201,
                      session.engine()->port());
        });
        if (started)
            loop.exec();
        const double deleteMs = ms(t);
        while (handledAfter < 0 && sentAt.isValid() && sentAt.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double longestWait = probe.stop();
        int left = -1;
        dm.CountUserHistory(THistoryFilter::fromTexts({}, kLong, {}, {}, {}), left);
        TRowSet arrived;
        dm.connection().query(QStringLiteral("select ID from Tb_Talk_User where MAC = ? and SendMsg = ?"),
                              {kLong, EncodeStored(QStringLiteral("during"))}, arrived);
        if (!ok || left != 0 || arrived.size() != 1)
            return 6;
        std::printf("history.delete_arrival_handled_after %.3f ms (after the commit: %d)\n", handledAfter,
                    int(handledAfterCommit));
        std::printf("history.delete_longest_event_wait %.3f ms\n", longestWait);
        std::printf("history.delete_progress_steps %d count\n", steps);
        print("delete_conversation_ms", deleteMs, "ms", plainMs);
        std::printf("history.delete_conversation_rows %d count\n", longRows);
    }

    // The index's cost.
    {
        SqlConnection &c = dm.connection();
        auto singles = [&dm] {
            std::vector<double> samples;
            QRandomGenerator rng(9);
            QElapsedTimer one;
            for (int i = 0; i < 500; ++i) {
                const QString content = storedContent(rng, false);
                one.start();
                dm.AddUserMessage(QStringLiteral("我"), QStringLiteral("10.0.0.1"), QStringLiteral("你"),
                                  mac(i % kUsers), content, TFontBlock(), TDateTime::now(), 0, 1, 1);
                samples.push_back(ms(one));
            }
            return median(samples);
        };
        auto pages = [&c](const char *pragma) {
            QVariant v;
            c.scalar(QLatin1String(pragma), {}, v);
            return v.toLongLong();
        };
        const double withIndex = singles();
        const qint64 before = pages("PRAGMA freelist_count");
        const qint64 total = pages("PRAGMA page_count");
        for (const bool group : {false, true}) {
            const QString idx = searchIndexTable(group);
            c.exec(QStringLiteral("DROP TABLE %1").arg(idx));
            for (const char *t : {"_ai", "_au"})
                c.exec(QStringLiteral("DROP TRIGGER %1%2").arg(idx, QLatin1String(t)));
        }
        const qint64 indexPages = pages("PRAGMA freelist_count") - before;
        const double without = singles();
        print("add_message_ms", withIndex, "ms", without);
        std::printf("history.index_size %.1f MiB\n", double(indexPages) * 4096 / 1048576.0);
        std::printf("history.index_share %.2f of the file\n", double(indexPages) / double(total));
        t.start();
        if (!ensureSearchIndex(c))
            return 7;
        std::printf("history.index_start %.3f s\n", ms(t) / 1000.0);
        // The backfill's own work, without its pauses between chunks.
        t.start();
        for (bool more = true; more;)
            if (!backfillSearchIndex(c, 2000, more))
                return 8;
        std::printf("history.index_build %.3f s\n", ms(t) / 1000.0);
    }
    return 0;
}
