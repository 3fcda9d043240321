// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/dmoperate.h"
#include "testsupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace qor::test {

// A fresh store in a temporary data root, and writers of read or unread
// messages into either log at given times.
class HistoryStore : public ::testing::Test {
protected:
    static const QString kBob;   // MAC key
    static const QString kCarol; // MAC key
    static const QString kGroup; // group ID
    static const QDateTime kStart;

    void SetUp() override;
    // content in its plain form; the store gets the stored form.
    void addUser(const QString &mac, const QString &sender, const QString &content, const QDateTime &at, int isRead = 1,
                 int isPicture = 0);
    void addGroup(const QString &id, const QString &sender, const QString &content, const QDateTime &at,
                  int isRead = 1);
    // n read messages "m0".."m<n-1>" from Bob one minute apart from kStart.
    void addBobMessages(int n);
    int rowsOf(const QString &table);

    TempDataRoot root;
    TDMOperate dm;
};

} // namespace qor::test
