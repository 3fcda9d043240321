// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/preparedatafolders.h"

#include "common/datafolders.h"
#include "conversations/core/emoticons.h"
#include "qorresources.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace qor {

namespace {

bool writeFromResource(const QString &resource, const QString &target)
{
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // QFile::copy would carry over the resource's read-only permissions.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(source.readAll());
    return out.commit();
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
        if (!QFile::exists(target))
            ok &= writeFromResource(emoticonResource(e.number), target);
    }
    return ok;
}

} // namespace qor
