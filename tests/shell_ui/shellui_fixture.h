// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testsupport.h"

#include "session/qorclient.h"
#include "shell/ui/mainwindow.h"
#include "store/dmoperate.h"

#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace qor::test {

// Two addresses on loopback for this run: the window's and a colleague's.
// Broadcasts do not cross 127.0.0.x, so each side's "broadcast" is the other.
QString loopbackAddress(int host);

// The real main window on a fresh data root, plus colleagues: second client
// cores with their own stores, each bound to its own loopback address.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Data root is prepared; this makes the window (settings rows may be
    // written before).
    void createWindow();
    // A colleague at loopback host `host` (3, 4, …) announcing itself to the window.
    TQorClient &addColleague(int host, const QString &mac, const QString &name, const QString &department,
                             const QStringList &groups = {});

    template <typename T> T *child(const char *name) const
    {
        return window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    QTreeWidget *tree(const char *name) const { return child<QTreeWidget>(name); }
    // Top-level texts of a tree, and the children's texts of one folder.
    static QStringList topTexts(const QTreeWidget *t);
    static QStringList childTexts(const QTreeWidgetItem *folder);
    QTreeWidgetItem *folder(const QString &prefix) const;
    // Answers the next message box with a key (Escape) or its OK button.
    static void answerNextMessageBox(bool ok);

    std::unique_ptr<TempDataRoot> root;
    TDMOperate dm; // upgrades the fresh store; the window's session opens its own
    std::unique_ptr<TQorClient> session;
    std::unique_ptr<TfrmAO> window;
    QString windowMac = QStringLiteral("AAAA00000001");

    struct Colleague {
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<TDMOperate> dm;
        std::unique_ptr<TQorClient> client;
    };
    std::vector<Colleague> colleagues;
};

} // namespace qor::test
