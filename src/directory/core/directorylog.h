// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Messages of the directory library.
Q_DECLARE_LOGGING_CATEGORY(lcDirectory)
