// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyfixture.h"

#include "common/datafolders.h"
#include "conversations/core/content.h"
#include "store/dbupdate.h"

namespace qor::test {

// Builds the shared test store. SetUp prepares a temporary data folder, upgrades the database file
// to the current schema, and only then opens it with the password. The writers insert one-to-one
// or group rows with fixed sender details and convert plain content to its stored form.
const QString HistoryStore::kBob = QStringLiteral("00AABBCCDD01");
const QString HistoryStore::kCarol = QStringLiteral("00AABBCCDD02");
const QString HistoryStore::kGroup = QStringLiteral("G1001");
const QDateTime HistoryStore::kStart(QDate(2024, 3, 9), QTime(9, 0));

void HistoryStore::SetUp()
{
    ASSERT_TRUE(PrepareDataFolder());
    ASSERT_TRUE(TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()));
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
}

void HistoryStore::addUser(const QString &mac, const QString &sender, const QString &content, const QDateTime &at,
                           int isRead, int isPicture)
{
    // The direction flag is 1 only for a sender named exactly "Me". isPicture and isRead come
    // before it, in that order.
    ASSERT_TRUE(dm.AddUserMessage(sender, QStringLiteral("10.0.0.2"), QStringLiteral("Me"), mac, EncodeStored(content),
                                  TFontBlock(), TDateTime::fromDateTime(at), isPicture, isRead,
                                  sender == QLatin1String("Me") ? 1 : 0));
}

void HistoryStore::addGroup(const QString &id, const QString &sender, const QString &content, const QDateTime &at,
                            int isRead)
{
    ASSERT_TRUE(dm.AddGroupMessage(sender, QStringLiteral("10.0.0.3"), QStringLiteral("项目组"), id,
                                   EncodeStored(content), TFontBlock(), TDateTime::fromDateTime(at), 0, isRead, 0));
}

void HistoryStore::addBobMessages(int n)
{
    Transaction tx(dm.connection());
    for (int i = 0; i < n; ++i)
        addUser(kBob, QStringLiteral("Bob"), QStringLiteral("m%1").arg(i), kStart.addSecs(60 * i));
    ASSERT_TRUE(tx.commit());
}

int HistoryStore::rowsOf(const QString &table)
{
    QVariant v;
    // EXPECT is used because the helper returns a value. A failed count leaves v empty, and the
    // helper then returns 0.
    EXPECT_TRUE(dm.connection().scalar(QStringLiteral("select count(*) from ") + table, {}, v));
    return v.toInt();
}

} // namespace qor::test
