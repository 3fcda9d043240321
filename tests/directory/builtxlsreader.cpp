// SPDX-License-Identifier: GPL-3.0-or-later
// The .xls reader of this build for the whole test program: an installed program finds it beside
// itself or in ../libexec/qor, and a test program is neither.
#include "directory/core/spreadsheet_p.h"

#include <gtest/gtest.h>

namespace {

class BuiltXlsReader : public ::testing::Environment {
public:
    void SetUp() override { qor::detail::setXlsReaderCommand({QStringLiteral(QOR_SHEETREAD_BINARY)}); }
};

[[maybe_unused]] const auto *const g_reader = ::testing::AddGlobalTestEnvironment(new BuiltXlsReader);

} // namespace
