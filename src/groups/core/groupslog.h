#pragma once

#include <QLoggingCategory>

// Messages of the groups library. Group passwords never go here.
Q_DECLARE_LOGGING_CATEGORY(lcGroups)
