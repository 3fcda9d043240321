#pragma once

#include <QLoggingCategory>

// Messages of the common library.
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
