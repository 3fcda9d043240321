// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

namespace qor {

// Failures of the store: every failing statement logs the engine's message here.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

} // namespace qor
