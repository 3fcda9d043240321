// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/preparedatafolders.h"

#include "common/datafolders.h"
#include "conversations/core/emoticons.h"
#include "qorresources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace qor {

namespace {

bool writeFromResource(const QString &resource, const QString &target)
{
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // No sync per file: the pictures are made again from the resources at the
    // next start when missing, or left empty by a power cut. A temporary name
    // keeps a half-written one from passing for a user's picture; QFile::copy
    // would carry over the resource's read-only permissions.
    const QString part = target + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = source.readAll();
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    out.close();
    // Over an empty one left by a power cut too, which QFile::rename refuses.
    if (written && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    QFile::remove(part);
    return false;
}

} // namespace

bool PrepareDataFolders()
{
    initResources();
    bool ok = true;

    // Removal is synchronous here, so Temp/ can be made again at once.
    QDir temp(paths::tempFolder());
    if (temp.exists())
        ok &= temp.removeRecursively();
    ok &= QDir().mkpath(paths::tempFolder());

    for (const QString &folder : {paths::sendFaceFolder(), paths::receiveFaceFolder(),
                                  paths::dataFolder() + QStringLiteral("face/"), paths::defaultFaceFolder()})
        ok &= QDir().mkpath(folder);

    for (const Emoticon &e : builtinEmoticons()) {
        const QString target = paths::defaultFaceFolder() + emoticonFileName(e.number);
        if (QFileInfo(target).size() == 0) // missing, or cut short by a power cut
            ok &= writeFromResource(emoticonResource(e.number), target);
    }
    return ok;
}

} // namespace qor
