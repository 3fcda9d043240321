// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Messages of the common library.
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
