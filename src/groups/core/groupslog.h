// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Messages of the groups library. Group passwords never go here.
Q_DECLARE_LOGGING_CATEGORY(lcGroups)
