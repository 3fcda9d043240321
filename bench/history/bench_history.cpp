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
#include "common/tdatetime.h"
#include "history/core/historyexport.h"
#include "history/core/messagehistory.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/rowset.h"
#include "store/searchindex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "benchutil.h"

using namespace qor;
using bench::median;
using bench::storedContent;

namespace {

constexpr int kUsers = 200;
constexpr int kGroups = 50;
const QString kLong = QStringLiteral("A0B0C0FFFFFF");
const QString kWord = QStringLiteral("$71$6F$72"); // "qor", in one message of 500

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
    t.start();
    fill(dm, messages);
    std::printf("history.fill %.3f s\n", ms(t) / 1000.0);
    dm.connection().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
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
        history.OpenFriendConversation(QStringLiteral("长谈"), kLong);
        t.start();
        const bool ok = history.DeleteAll();
        const double deleteMs = ms(t);
        int left = -1;
        dm.CountUserHistory(THistoryFilter::fromTexts({}, kLong, {}, {}, {}), left);
        if (!ok || left != 0)
            return 6;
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
        std::printf("history.index_build %.3f s\n", ms(t) / 1000.0);
    }
    return 0;
}
