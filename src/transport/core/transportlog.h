#pragma once

#include <QLoggingCategory>

// Messages of the transport library.
Q_DECLARE_LOGGING_CATEGORY(lcTransport)
