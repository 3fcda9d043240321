#pragma once

#include <QByteArray>
#include <QString>

namespace qor::test {

// Writes bytes to path (replacing it), made executable for its owner when asked.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false);
// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace qor::test
