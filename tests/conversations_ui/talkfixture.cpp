// SPDX-License-Identifier: GPL-3.0-or-later
#include "talkfixture.h"

#include "conversations/ui/chatwindows.h"
#include "conversations/ui/talkwindow.h"
#include "store/sysinfo.h"
#include "transport/core/udpevents.h"
#include "widgets/headimages.h"

#include "widgets/msgdlg.h"

#include "qorresources.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace qor::test {

namespace {

// Has the same packet layout as the main-window test, but the sender key, name and source address
// are parameters; without a card, a zero-filled block of kUserCardSize bytes is used.
TUdpMessage message(quint16 type, const QString &from, const QString &name, const QString &ip,
                    const QString &text = QString(), const TUserCard *card = nullptr)
{
    TUdpMessage m;
    m.kind = 201;
    m.sourceIp = ip;
    m.text = text;
    m.header = encodeMsgHeader(buildMsgHeader(type, name, from));
    m.userCard = card ? encodeUserCard(*card) : QByteArray(kUserCardSize, 0);
    m.fontBlock = encodeFontBlock(TFontBlock::defaultBlock());
    m.groupCard = QByteArray(kGroupCardSize, 0);
    return m;
}

} // namespace

void TalkFixture::SetUp()
{
    // Loads the resources before any widget or head image is created.
    initResources();
    root = std::make_unique<TempDataRoot>();
    ASSERT_TRUE(openFreshStore(dm));
    client = std::make_unique<TQorClient>(dm);
    client->setIdentity({QStringLiteral("mypc"), QStringLiteral("10.0.0.1"), kSelf, QString()});
    // Replaces the network send: each outgoing packet is recorded in sent with its type decoded
    // from the header, its target, peer key, text and font block, while the other byte arrays and
    // the integer are ignored.
    client->sender().setSendFunction([this](const QString &target, const QString &peerKey, const QString &text,
                                            const QByteArray &, const QByteArray &, const QByteArray &fontBlock,
                                            const QByteArray &header, qint32) {
        sent.push_back({decodeMsgHeader(header)->type, target, peerKey, text, fontBlock});
    });
    // The roster is loaded before the head images and the window registry are built on the client.
    client->loadRoster();
    heads = std::make_unique<THeadImages>(client->heads());
    windows = std::make_unique<TChatWindows>(*client, *heads);
}

void TalkFixture::TearDown()
{
    // Destroys in the reverse order of construction, because the windows hold the client and the
    // heads.
    windows.reset();
    heads.reset();
    client.reset();
    SysInfo = TQorSysInfo();
}

void TalkFixture::addPeer(const QString &mac, const QString &name, const QString &ip)
{
    TUserCard c;
    c.UserMac = mac;
    c.UserName = name;
    c.UserIP = ip;
    c.UserHead = QStringLiteral("3");
    c.UserPCName = name + QStringLiteral("-pc");
    c.UserGroup = QStringLiteral("研发部");
    // An ASSERT inside a void helper returns only from this helper, so a failure here does not
    // stop the calling test by itself.
    client->router().Dispatch(message(mtOnline, mac, name, ip, QString(), &c));
    ASSERT_NE(client->roster().user(mac), nullptr);
}

void TalkFixture::peerOffline(const QString &mac, const QString &ip)
{
    client->router().Dispatch(message(mtOffline, mac, QString(), ip));
}

void TalkFixture::receiveChat(const QString &mac, const QString &name, const QString &ip, const QString &text)
{
    client->router().Dispatch(message(mtChat, mac, name, ip, text));
}

TfrmTalk *TalkFixture::openWindow(const QString &mac)
{
    // OpenChatWindow gives null for a key that is not on the roster, so only a real window is
    // presented.
    TfrmTalk *w = windows->OpenChatWindow(mac);
    if (w)
        TChatWindows::present(w, false);
    return w;
}

// Filters the recorded sends by message type and keeps their send order.
QStringList TalkFixture::sentTexts(quint16 type) const
{
    QStringList texts;
    for (const Sent &s : sent)
        if (s.type == type)
            texts << s.text;
    return texts;
}

} // namespace qor::test
