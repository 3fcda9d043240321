// SPDX-License-Identifier: GPL-3.0-or-later
#include "groupsuifixture.h"

#include "groups/core/groups.h"
#include "peers/core/peerrecords.h"
#include "store/sysinfo.h"
#include "widgets/msgdlg.h"

#include "qorresources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace qor::test {

// Sends a press and a release carrying each character's text, with key code 0, so the widget's own
// key handling inserts it as typing would.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Handles the next TfrmDlg that appears. It records its text, title, shown icon index and whether
// Cancel is shown, then presses OK or rejects the box.
ModalDriver answerBox(bool ok, BoxSeen *seen)
{
    return driveModal([ok, seen](QWidget *w) {
        auto *box = qobject_cast<TfrmDlg *>(w);
        if (!box)
            return false;
        if (seen) {
            seen->seen = true;
            seen->text = box->findChild<QLabel *>(QStringLiteral("pnlText"))->text();
            seen->caption = box->windowTitle();
            // The icon is the index of the last visible label among img1..img4, counted from 0.
            for (int i = 0; i < 4; ++i)
                if (box->findChild<QLabel *>(QStringLiteral("img%1").arg(i + 1))->isVisibleTo(box))
                    seen->icon = i;
            seen->cancel = box->findChild<QPushButton *>(QStringLiteral("btnCancel"))->isVisibleTo(box);
        }
        auto *okButton = box->findChild<QPushButton *>(QStringLiteral("btnOK"));
        // When btnOK is hidden within the box, Btn_OK is pressed instead.
        if (!okButton->isVisibleTo(box))
            okButton = box->findChild<QPushButton *>(QStringLiteral("Btn_OK"));
        if (ok)
            okButton->click();
        else
            box->reject();
        return true;
    });
}

// Every test gets a fresh temporary store and a client named "mypc" at kSelfIp/kSelf. The client's
// sends are recorded instead of sent, and B and C are known online peers.
void GroupsUiFixture::SetUp()
{
    initResources();
    root = std::make_unique<TempDataRoot>();
    ASSERT_TRUE(openFreshStore(dm));
    client = std::make_unique<TQorClient>(dm);
    client->setIdentity({QStringLiteral("mypc"), kSelfIp, kSelf, QString()});
    client->sender().setSendFunction([this](const QString &target, const QString &peerKey, const QString &text,
                                            const QByteArray &, const QByteArray &, const QByteArray &,
                                            const QByteArray &header, qint32) {
        // The type and extra key recorded in Sent come from the encoded header; the payload byte
        // arrays are ignored.
        const TMsgHeader h = *decodeMsgHeader(header);
        sent.push_back({h.type, target, peerKey, text, h.extraKey});
    });
    // The roster is loaded before the peers are applied, so they land in the loaded roster.
    client->loadRoster();
    addPeer(kB, QStringLiteral("张三"), kBIp);
    addPeer(kC, QStringLiteral("李四"), kCIp);
}

void GroupsUiFixture::TearDown()
{
    client.reset();
    // SysInfo is global, so it is reset to a default value to keep one test's changes out of the
    // next.
    SysInfo = TQorSysInfo();
}

// Applies a card with status 1 from the peer's IP, then asserts the roster now lists the peer as
// online.
void GroupsUiFixture::addPeer(const QString &mac, const QString &name, const QString &ip)
{
    TUserCard c;
    c.UserMac = mac;
    c.UserName = name;
    c.UserIP = ip;
    c.UserHead = QStringLiteral("3");
    c.UserPCName = name + QStringLiteral("-pc");
    c.UserGroup = QStringLiteral("研发部");
    c.status = 1;
    client->roster().ApplyUserCard(c, ip);
    ASSERT_TRUE(client->roster().user(mac) && client->roster().user(mac)->online);
}

// Stores a group whose creator, note, memo, date and secrets are fixed. EXPECT is used instead of
// ASSERT because gtest's ASSERT macros only work in functions returning void.
TGroupCard GroupsUiFixture::makeGroup(const QString &id, const QString &name)
{
    TGroupCard card;
    card.GroupID = id;
    card.GroupName = name;
    card.GroupNote = QStringLiteral("公告");
    card.GroupMemo = QStringLiteral("简介");
    card.CreateName = QStringLiteral("mypc");
    card.CreateDate = TDateTime::fromDateTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)));
    card.GroupOwnPWD = kOwnerSecret;
    card.GroupAdminPWD = kAdminSecret;
    EXPECT_TRUE(client->groups().StoreGroupCard(card));
    return card;
}

// Builds an incoming message as the router receives it: an encoded header with type, sender and
// extra key, and a blank user card of the expected size. The group card is encoded when one is
// given, otherwise blank.
TUdpMessage GroupsUiFixture::message(quint16 type, const QString &from, const QString &ip, const QString &text,
                                     const TGroupCard *card, const QString &extra) const
{
    TUdpMessage m;
    m.kind = 201;
    m.sourceIp = ip;
    m.text = text;
    m.header = encodeMsgHeader(buildMsgHeader(type, QStringLiteral("n"), from, extra));
    m.userCard = QByteArray(kUserCardSize, 0);
    m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
    m.groupCard = card ? encodeGroupCard(*card) : QByteArray(kGroupCardSize, 0);
    return m;
}

// Keeps the recorded sends of one type, in the order they were sent.
std::vector<GroupsUiFixture::Sent> GroupsUiFixture::sentOf(quint16 type) const
{
    std::vector<Sent> of;
    for (const Sent &s : sent)
        if (s.type == type)
            of.push_back(s);
    return of;
}

} // namespace qor::test
