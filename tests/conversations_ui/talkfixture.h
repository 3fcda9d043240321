// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modaldriver.h"
#include "testsupport.h"

#include "common/records.h"
#include "conversations/ui/chatwindows.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "widgets/headimages.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace qor {
class TfrmTalk;
} // namespace qor

namespace qor::test {

// A session whose sends are recorded, with colleagues put on its roster by
// real presence messages, and the chat windows registry of the program.
class TalkFixture : public ::testing::Test {
protected:
    static inline const QString kSelf = QStringLiteral("AAAAAAAAAAAA");
    static inline const QString kB = QStringLiteral("BBBBBBBBBBBB");
    static inline const QString kC = QStringLiteral("CCCCCCCCCCCC");

    struct Sent {
        quint16 type;
        QString target, peerKey, text;
        QByteArray fontBlock;
    };

    void SetUp() override;
    void TearDown() override;

    // A colleague comes online with its card.
    void addPeer(const QString &mac, const QString &name, const QString &ip);
    void peerOffline(const QString &mac, const QString &ip);
    // A chat from a colleague, as the engine hands it over.
    void receiveChat(const QString &mac, const QString &name, const QString &ip, const QString &text);
    // The window of mac, opened and shown as the main window does.
    TfrmTalk *openWindow(const QString &mac);

    QStringList sentTexts(quint16 type) const;
    template <typename T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QLatin1String(name));
    }

    std::unique_ptr<TempDataRoot> root;
    TDMOperate dm;
    std::unique_ptr<TQorClient> client;
    std::unique_ptr<THeadImages> heads;
    std::unique_ptr<TChatWindows> windows;
    std::vector<Sent> sent;
};

} // namespace qor::test
