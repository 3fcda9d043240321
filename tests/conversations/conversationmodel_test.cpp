// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/conversationmodel.h"

#include "conversations/core/content.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Tests the conversation model. Rows enter through append, and the oldest are trimmed to a cap
// that setMaxRows can lower. Roles expose each row's fields, and markPictureArrived rewrites the
// HTML of the rows waiting for a named picture. The helpers build rows from the peer "Bob" at one
// fixed time, so only the id and the content vary. Signal spies record the appended, rowsRemoved,
// dataChanged and pictureArrived emissions, so each test can check exactly what a view would be
// told.
TConversationRow row(qint32 id, const QString &content = QStringLiteral("x"))
{
    TConversationRow r;
    r.id = id;
    r.senderName = QStringLiteral("Bob");
    r.time = TDateTime::fromDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    r.content = content;
    r.fromPeer = true;
    return r;
}

// Gives consecutive ids, so rows(5, 3) yields rows 5, 6 and 7.
QList<TConversationRow> rows(qint32 firstId, int count)
{
    QList<TConversationRow> out;
    for (int i = 0; i < count; ++i)
        out << row(firstId + i);
    return out;
}

TEST(ConversationModel, KeepsTheNewestRowsUpToTheCap)
{
    constexpr int cap = TConversationModel::kMaxRows;
    TConversationModel model(QStringLiteral("mac"));
    QSignalSpy appended(&model, &TConversationModel::appended);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // cap - 1 rows plus one more fill the model exactly to the cap, which must not trim anything.
    model.append(rows(1, cap - 1));
    model.append(row(cap));
    EXPECT_EQ(model.rowCount(), cap);
    EXPECT_EQ(removed.count(), 0);

    // Two more rows over a full model trim the two oldest in one rowsRemoved signal. Its arguments
    // are parent, first and last (0 and 1), which leaves ids 3 through cap + 2.
    model.append(rows(cap + 1, 2));
    EXPECT_EQ(model.rowCount(), cap);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 1);
    EXPECT_EQ(model.at(0).id, 3);
    EXPECT_EQ(model.at(cap - 1).id, cap + 2);
    // appended fires once per append call, three times so far, with the first and last positions
    // of the new rows after trimming.
    ASSERT_EQ(appended.count(), 3);
    EXPECT_EQ(appended.at(2), (QVariantList{cap - 2, cap - 1})); // where the new rows stay

    // More rows than the cap at once: the newest cap of them.
    model.append(rows(100000, cap + 7));
    EXPECT_EQ(model.rowCount(), cap);
    // Of cap + 7 new rows, the first seven are dropped, so the oldest kept is 100007 and every
    // earlier row has gone.
    EXPECT_EQ(model.at(0).id, 100007);
    EXPECT_EQ(appended.last(), (QVariantList{0, cap - 1}));

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ConversationModel, LoweredCapDropsTheOldestAtOnce)
{
    TConversationModel model(QStringLiteral("mac"));
    EXPECT_EQ(model.maxRows(), TConversationModel::kMaxRows);
    model.append(rows(1, 10));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Lowering the cap to 4 with ten rows removes six at once, rows 0 to 5, in a single signal,
    // leaving ids 7 to 10.
    model.setMaxRows(4);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 5);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.at(0).id, 7);
    // The lowered cap holds for later appends: id 11 pushes out id 7.
    model.append(row(11));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.at(0).id, 8);
}

TEST(ConversationModel, RolesDescribeTheRow)
{
    TConversationModel model(QStringLiteral("mac"));
    const QChar n = kObjectMark;
    // Each span between two kObjectMark characters is an object. Here "5" becomes [表情] and the
    // path becomes [图片] in the display text, after "sender time: ".
    model.append(row(7, QStringLiteral("hi") + n + QStringLiteral("5") + n + n + QStringLiteral("C:\\a.gif") + n));
    const QModelIndex i = model.index(0);
    EXPECT_EQ(model.data(i).toString(), QStringLiteral("Bob 2024-01-02 03:04:05: hi[表情][图片]"));
    EXPECT_EQ(model.data(i, TConversationModel::IdRole).toInt(), 7);
    EXPECT_EQ(model.data(i, TConversationModel::FromPeerRole).toBool(), true);
    EXPECT_EQ(model.data(i, TConversationModel::TimeRole).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(model.roleNames().value(TConversationModel::HtmlRole), QByteArray("html"));
}

TEST(ConversationModel, ArrivedPictureReplacesTheWaitingImage)
{
    const QChar n = kObjectMark;
    const THtmlContext ctx{QStringLiteral("/d/SendFace/"), QStringLiteral("/d/ReceiveFace/")};
    TConversationModel model(QStringLiteral("mac"));
    QList<TConversationRow> shown;
    // The first and last rows each hold a picture with a different name, and the middle row holds
    // none, so only row 0 should change.
    for (const QString &content : {n + QStringLiteral("C:\\p\\a b.gif") + n, QStringLiteral("plain"),
                                   n + QStringLiteral("C:\\q\\other.gif") + n}) {
        // Ids 1, 2 and 3 come from the list's size before each append.
        TConversationRow r = row(int(shown.size()) + 1, content);
        const TRenderedMessage m =
            MessageHtml(ctx, r.senderName, QStringLiteral("t"), r.font, true, false, false, content);
        r.html = m.html;
        r.pictures = m.pictures;
        shown << r;
    }
    model.append(shown);
    const QString before = model.at(0).html;
    // Before it arrives, the picture's src is a qorwait: URL with the space percent-encoded.
    ASSERT_TRUE(before.contains(QStringLiteral("qorwait:a%20b.gif")));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy arrived(&model, &TConversationModel::pictureArrived);
    // The picture is matched by file name, and its local path becomes a file URL in src.
    model.markPictureArrived(QStringLiteral("a b.gif"), QStringLiteral("/d/ReceiveFace/a b.gif"));

    QString expected = before;
    expected.replace(QStringLiteral("src=\"qorwait:a%20b.gif\""),
                     QStringLiteral("src=\"file:///d/ReceiveFace/a%20b.gif\""));
    EXPECT_NE(expected, before);
    EXPECT_EQ(model.at(0).html, expected);
    // Only src changes; the link around the picture still names it as before.
    EXPECT_TRUE(model.at(0).html.contains(QStringLiteral("href=\"about:blank##2a%20b.gif**\"")));
    EXPECT_EQ(model.at(1).html, shown[1].html);
    EXPECT_EQ(model.at(2).html, shown[2].html);
    // There is a single dataChanged, and it covers row 0 alone.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    ASSERT_EQ(arrived.count(), 1);
    EXPECT_EQ(arrived.at(0), (QVariantList{QStringLiteral("a b.gif"), QStringLiteral("/d/ReceiveFace/a b.gif")}));
}

} // namespace
