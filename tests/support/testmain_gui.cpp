// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <gtest/gtest.h>

#include "networkguard.h"

// Entry for GUI tests: the network guard first, then every Google Test under a QApplication.
int main(int argc, char **argv)
{
    qor::test::refuseRealNetwork();
    // A QT_QPA_PLATFORM that is set wins; otherwise widgets draw offscreen, with no display
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
