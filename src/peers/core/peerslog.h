#pragma once

#include <QLoggingCategory>

// Messages of the peers library.
Q_DECLARE_LOGGING_CATEGORY(lcPeers)
