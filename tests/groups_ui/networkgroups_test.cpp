// SPDX-License-Identifier: GPL-3.0-or-later
// The network group list window.
#include "groupsuifixture.h"

#include "groups/core/groups.h"
#include "groups/ui/showgroupinfo.h"
#include "peers/core/peerrecords.h"

#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace qor;
using namespace qor::test;

namespace {

// answer() dispatches an mtGroupList reply as if from a colleague. Its text is quoted fields, each
// followed by a comma, three per group: id, name, creator.
class NetworkGroupsWindow : public GroupsUiFixture {
protected:
    // What the view shows, one "number|name|creator|count" a row.
    QStringList shown(QTreeView *view) const
    {
        QStringList rows;
        const QAbstractItemModel *m = view->model();
        // Reads every cell through its display role and joins each row with '|', in model order.
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    void answer(const QString &mac, const QString &ip, const QString &text)
    {
        client->router().Dispatch(message(mtGroupList, mac, ip, text));
    }
};

TEST_F(NetworkGroupsWindow, CountsTheClientsHoldingEachGroupWhileShown)
{
    makeGroup(QStringLiteral("G1"), QStringLiteral("项目组"));
    makeGroup(QStringLiteral("G2"), QStringLiteral("午饭"));
    TfrmShowGroupInfo window(*client);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("群信息查看"));
    auto *view = child<QTreeView>(&window, "lvGroupInfo");
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel *m = view->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("序号"), QStringLiteral("群名称"), QStringLiteral("创建者"),
                                    QStringLiteral("在线人数")}));
    // Showing the window sends one query and lists the own groups at once, each with a count of 1
    // for this client.
    EXPECT_EQ(sentOf(mtGroupListQuery).size(), 1u);
    EXPECT_EQ(shown(view), (QStringList{QStringLiteral("1|项目组|mypc|1"), QStringLiteral("2|午饭|mypc|1")}));

    // B holds G1 and G3, and C holds G1. G1 counts 3 (self, B, C), and the unseen G3 is appended
    // as row 3 with a count of 1.
    answer(kB, kBIp, QStringLiteral("\"G1\",\"项目组\",\"mypc\",\"G3\",\"读书会\",\"张三\","));
    answer(kC, kCIp, QStringLiteral("\"G1\",\"项目组\",\"mypc\","));
    EXPECT_EQ(shown(view), (QStringList{QStringLiteral("1|项目组|mypc|3"), QStringLiteral("2|午饭|mypc|1"),
                                        QStringLiteral("3|读书会|张三|1")}));

    // "刷新" starts again and asks again.
    child<QPushButton>(&window, "btnRefresh")->click();
    // Refresh sends a new query and drops the colleagues' answers, leaving only the two own
    // groups.
    EXPECT_EQ(sentOf(mtGroupListQuery).size(), 2u);
    EXPECT_EQ(shown(view).size(), 2);
    // After the refresh, B's answer for G2 raises that row from 1 to 2.
    answer(kB, kBIp, QStringLiteral("\"G2\",\"午饭\",\"mypc\","));
    EXPECT_EQ(shown(view).at(1), QStringLiteral("2|午饭|mypc|2"));

    // Escape closes; answers after that are not counted.
    window.activateWindow();
    // Escape hides the window; C's answer that follows is ignored, so G2 stays at 2.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    answer(kC, kCIp, QStringLiteral("\"G2\",\"午饭\",\"mypc\","));
    EXPECT_EQ(shown(view).at(1), QStringLiteral("2|午饭|mypc|2"));
    // Shown again: asks again.
    window.show();
    // Showing again sends a third query and resets every count to this client's own 1.
    EXPECT_EQ(sentOf(mtGroupListQuery).size(), 3u);
    EXPECT_EQ(shown(view), (QStringList{QStringLiteral("1|项目组|mypc|1"), QStringLiteral("2|午饭|mypc|1")}));
}

} // namespace
