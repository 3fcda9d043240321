#pragma once

#include <QLoggingCategory>

// Messages of the files library.
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
