/*
 * File helpers for the update tests: writeFile replaces a file's contents and fails on any short
 * write, then adds owner execute when asked; readFile returns every byte, or empty when the file
 * cannot be opened.
 */
#include "updatetestfiles.h"

#include <QFile>

namespace qor::test {

bool writeFile(const QString &path, const QByteArray &bytes, bool executable)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return !executable || f.setPermissions(f.permissions() | QFile::ExeOwner);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace qor::test
