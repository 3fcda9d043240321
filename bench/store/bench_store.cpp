// SPDX-License-Identifier: GPL-3.0-or-later
// The local store on a large history: single inserts, history pages, counts,
// a content search over everything and the start-up work, on the encrypted
// store and on the same engine without its cipher (the cost of encryption).
//
//   QOR_BENCH_MESSAGES  number of stored messages (default 1000000)
//   QOR_BENCH_DIR       where to build the files (default a temporary folder)
#include "common/tdatetime.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>

#include "benchutil.h"

using namespace qor;
using bench::median;
using bench::storedContent;

namespace {

// User messages cycle through 200 MACs and group messages through 50 group ids.
constexpr int kUsers = 200;
constexpr int kGroups = 50;
// Page size for the history and search pages.
constexpr int kPage = 30;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QString mac(int i)
{
    // A fixed base plus i, as twelve upper-case hex digits, so each of the kUsers indices maps to
    // a distinct MAC.
    return QStringLiteral("%1").arg(0xA0B0C0D00000LL + i, 12, 16, QLatin1Char('0')).toUpper();
}
QString groupId(int i)
{
    // For example, 7 gives "G000007".
    return QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0'));
}

// A std::map, so main prints the figures sorted by name.
struct Figures {
    std::map<std::string, double> values;
};

// Builds and fills a store at path, times start-up, then times inserts, history pages, counts and
// a content search. An empty password gives the store without its cipher.
Figures run(const QString &path, const QString &password, int messages)
{
    Figures f;
    QElapsedTimer t;
    {
        TDMOperate dm;
        // Create, open, upgrade and open again, in that order; the first failure exits.
        if (!CreateDatabaseFile(path, password) || !dm.OpenDatabase(path, password) ||
            !TDbUpdate(dm, password).UpgradeDatabase(path) || !dm.OpenDatabase(path, password)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
            std::exit(1);
        }
        // A fixed seed, so the plain and the encrypted store hold identical contents.
        QRandomGenerator rng(42);
        t.start();
        TFontBlock font;
        const TDateTime start(45000);
        // 20000 messages per transaction, so one million take 50 commits.
        const int batch = 20000;
        for (int done = 0; done < messages;) {
            Transaction tx(dm.connection());
            for (int i = 0; i < batch && done < messages; ++i, ++done) {
                // Each message is 1/2000 later than the previous one.
                const TDateTime when(start.value + double(done) / 2000.0);
                // Every 500th message gets the flagged content. The search below expects exactly
                // messages / 500 hits, 2000 for one million.
                const QString content = storedContent(rng, done % 500 == 0);
                // Even numbers become user messages and odd numbers group messages, so done / 2
                // walks the users and the groups in turn.
                if (done % 2 == 0)
                    dm.AddUserMessage(QStringLiteral("发送者"), QStringLiteral("10.0.0.1"), QStringLiteral("收件人"),
                                      mac(done / 2 % kUsers), content, font, when, 0, 1, done % 4 == 0 ? 1 : 0);
                else
                    dm.AddGroupMessage(QStringLiteral("发送者"), QStringLiteral("10.0.0.1"), QStringLiteral("群"),
                                       groupId(done / 2 % kGroups), content, font, when, 0, 1, 0);
            }
            tx.commit();
        }
        f.values["fill_s"] = ms(t) / 1000.0;
        // Truncating the write-ahead log moves its pages into the main file, so the size below
        // covers everything stored.
        dm.connection().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        f.values["file_mb"] = double(QFileInfo(path).size()) / 1048576.0;
    }

    // Start-up: one open with the upgrade and compaction checks + settings load.
    {
        // Five fresh opens, each with upgrade checks and a settings load. Any failure exits, and
        // the median is kept.
        std::vector<double> samples;
        for (int i = 0; i < 5; ++i) {
            TDMOperate dm;
            TQorSysInfo info;
            t.start();
            const bool ok =
                TDbUpdate(dm, password).OpenForRun(path) == TDbUpdate::RunOpen::Ready && dm.LoadSettings(info);
            samples.push_back(ms(t));
            if (!ok)
                std::exit(1);
        }
        f.values["startup_ms"] = median(samples);
    }

    TDMOperate dm;
    dm.OpenDatabase(path, password);
    QRandomGenerator rng(7);

    // One message at a time, each its own transaction.
    {
        std::vector<double> samples;
        QRandomGenerator crng(9);
        // No Transaction here, so each of the 1000 inserts commits on its own.
        for (int i = 0; i < 1000; ++i) {
            const QString content = storedContent(crng, false);
            t.start();
            dm.AddUserMessage(QStringLiteral("我"), QStringLiteral("10.0.0.1"), QStringLiteral("你"), mac(i % kUsers),
                              content, TFontBlock(), TDateTime::now(), 0, 1, 1);
            samples.push_back(ms(t));
        }
        f.values["add_message_median_ms"] = median(samples);
    }

    // A page of one conversation: page start + page of 30, any page.
    {
        std::vector<double> samples;
        double worst = 0;
        for (int i = 0; i < 200; ++i) {
            const THistoryFilter filter = THistoryFilter::fromTexts({}, mac(int(rng.bounded(kUsers))), {}, {}, {});
            int count = 0;
            dm.CountUserHistory(filter, count);
            // Rounds up: 2501 messages give (2501 + 29) / 30 = 84 pages, and a conversation with
            // none still counts as one page.
            const int pages = std::max(1, (count + kPage - 1) / kPage);
            // Every third sample reads the last page; the others pick one at random.
            const int page = i % 3 == 0 ? pages : 1 + int(rng.bounded(pages)); // often the last page
            QList<TStoredMessage> rows;
            t.start();
            int from = 0;
            // Page 1 starts at 0. Later pages first look up where the offset (page - 1) × 30
            // begins, and that lookup is timed along with the page.
            if (page > 1)
                dm.UserHistoryPageStart(filter, (page - 1) * kPage, from);
            dm.GetUserHistoryPage(filter, kPage, from, rows);
            const double e = ms(t);
            samples.push_back(e);
            worst = std::max(worst, e);
            // An empty page exits with code 2.
            if (rows.isEmpty())
                std::exit(2);
        }
        f.values["history_page_median_ms"] = median(samples);
        f.values["history_page_max_ms"] = worst;
    }

    // Count of one conversation.
    {
        std::vector<double> samples;
        for (int i = 0; i < 200; ++i) {
            int count = 0;
            t.start();
            dm.CountUserHistory(THistoryFilter::fromTexts({}, mac(int(rng.bounded(kUsers))), {}, {}, {}), count);
            samples.push_back(ms(t));
        }
        f.values["count_history_median_ms"] = median(samples);
    }

    // Content search over both logs: count, then the last page.
    {
        // Filters on content text only, so both user and group logs are searched.
        const THistoryFilter filter = THistoryFilter::fromTexts({}, {}, {}, {}, QStringLiteral("$71$6F$72"));
        std::vector<double> samples;
        for (int i = 0; i < 3; ++i) {
            // A write in between, as in use: every search reads the logs anew.
            dm.MarkUserMessagesRead(mac(0));
            dm.AddGroupMessage(QStringLiteral("w"), QStringLiteral("ip"), QStringLiteral("g"), groupId(0),
                               QStringLiteral("$20"), TFontBlock(), TDateTime::now(), 0, 1, 0);
            t.start();
            int count = 0;
            dm.CountSearchResults(filter, count);
            const int pages = std::max(1, (count + kPage - 1) / kPage);
            int from = 0;
            // Only when there is more than one page is the start of the last page looked up.
            if (pages > 1)
                dm.SearchPageStart(filter, (pages - 1) * kPage, from);
            QList<TStoredMessage> rows;
            dm.GetSearchPage(filter, kPage, from, rows);
            samples.push_back(ms(t));
            // Any count other than messages / 500, or an empty last page, exits with code 3.
            if (count != messages / 500 || rows.isEmpty()) {
                std::fprintf(stderr, "search found %d\n", count);
                std::exit(3);
            }
        }
        // The first search is reported on its own beside the median of all three.
        f.values["search_first_ms"] = samples.front();
        f.values["search_median_ms"] = median(samples);
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int messages =
        qEnvironmentVariableIsSet("QOR_BENCH_MESSAGES") ? qEnvironmentVariableIntValue("QOR_BENCH_MESSAGES") : 1000000;
    QTemporaryDir tmp(qEnvironmentVariable("QOR_BENCH_DIR", QDir::tempPath()) + QStringLiteral("/qor-bench-XXXXXX"));
    // The files are kept only when QOR_BENCH_KEEP is set.
    tmp.setAutoRemove(!qEnvironmentVariableIsSet("QOR_BENCH_KEEP"));
    std::printf("store.messages %d count\n", messages);
    std::fflush(stdout);
    // Same message count and seeds for both runs, so they produce the same figure names and
    // plain.values.at finds each of them.
    const Figures plain = run(tmp.filePath(QStringLiteral("plain.db")), QString(), messages);
    const Figures cipher = run(tmp.filePath(QStringLiteral("cipher.qor")), databasePassword(), messages);
    for (const auto &[name, value] : cipher.values) {
        // The unit comes from the name: "_ms" gives ms, "_s" gives s (fill_s), and anything else,
        // file_mb, is printed as MiB.
        const char *unit = name.ends_with("_ms") ? "ms" : name.ends_with("_s") ? "s" : "MiB";
        std::printf("store.%s %.3f %s\n", name.c_str(), value, unit);
        std::printf("store.%s.plain %.3f %s\n", name.c_str(), plain.values.at(name), unit);
        // The ratio is skipped when the plain figure is zero.
        if (plain.values.at(name) > 0)
            std::printf("store.%s.ratio %.2f\n", name.c_str(), value / plain.values.at(name));
    }
    return 0;
}
