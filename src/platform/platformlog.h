#pragma once

#include <QLoggingCategory>

// Messages of the platform library.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
