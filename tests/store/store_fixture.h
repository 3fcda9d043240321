// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/rowset.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <memory>

// Fills the one-to-one log of an open store with 3,000 rows of 2,000 characters, then deletes
// those matching `where` and checkpoints, leaving most of the file as free pages.
void bloatThenFree(qor::TDMOperate &dm, const QString &where);

// A provisioned store at the current version in a temporary data root, open.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbPath() const;
    // A user card with every required field filled.
    static qor::TUserCard card(const QString &mac, const QString &name);
    static qor::TGroupCard group(const QString &id, const QString &name);
    int rowCount(const QString &table);

    std::unique_ptr<qor::test::TempDataRoot> root;
    qor::TDMOperate dm;
};
