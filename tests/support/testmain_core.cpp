// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "networkguard.h"

// Entry for core tests: the network guard first, then every Google Test under a QCoreApplication.
int main(int argc, char **argv)
{
    qor::test::refuseRealNetwork();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
