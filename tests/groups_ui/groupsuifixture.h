// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modaldriver.h"
#include "testsupport.h"

#include "common/records.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "transport/core/udpevents.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace qor::test {

// Types text into w key by key (any characters, not only ASCII).
void typeText(QWidget *w, const QString &text);

// What a message box showed.
struct BoxSeen {
    bool seen = false;
    QString text, caption;
    int icon = -1; // the icon kind of ShowMessageBox
    bool cancel = false;
};
// Answers the next message box with OK or Cancel, recording what it showed.
[[nodiscard]] ModalDriver answerBox(bool ok, BoxSeen *seen = nullptr);

// A session at 10.0.0.1 whose sends are recorded, with colleagues B
// (10.0.0.2) and C (10.0.0.3) online.
class GroupsUiFixture : public ::testing::Test {
protected:
    static inline const QString kSelf = QStringLiteral("AAAA00000001");
    static inline const QString kB = QStringLiteral("BBBB00000002");
    static inline const QString kC = QStringLiteral("CCCC00000003");
    static inline const QString kSelfIp = QStringLiteral("10.0.0.1");
    static inline const QString kBIp = QStringLiteral("10.0.0.2");
    static inline const QString kCIp = QStringLiteral("10.0.0.3");
    static inline const QString kOwnerSecret = QStringLiteral("Own#7Qx");
    static inline const QString kAdminSecret = QStringLiteral("Adm#5Zy");

    struct Sent {
        quint16 type;
        QString target, peerKey, text, extraKey;
    };

    void SetUp() override;
    void TearDown() override;

    void addPeer(const QString &mac, const QString &name, const QString &ip);
    // A live group held by the local user, with the secrets above.
    TGroupCard makeGroup(const QString &id, const QString &name);
    // A message from a colleague, as the engine hands it over.
    TUdpMessage message(quint16 type, const QString &from, const QString &ip, const QString &text = QString(),
                        const TGroupCard *card = nullptr, const QString &extra = QString()) const;
    std::vector<Sent> sentOf(quint16 type) const;

    template <typename T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QLatin1String(name));
    }

    std::unique_ptr<TempDataRoot> root;
    TDMOperate dm;
    std::unique_ptr<TQorClient> client;
    std::vector<Sent> sent;
};

} // namespace qor::test
