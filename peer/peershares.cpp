// SPDX-License-Identifier: GPL-3.0-or-later
// qor-peer's shared-catalogue commands: share and unshare own paths, list the
// network's catalogues and download an entry, as the file sharing window does.
#include "peerconsole.h"

#include "session/qorclient.h"
#include "sharing/core/sharecatalogue.h"

#include <QDir>

namespace qor {

namespace {

// Counting is the one result that is not a refusal, so it maps to an empty string. executeShares
// never prints it.
QString refusal(TShareCatalogue::AddResult r)
{
    switch (r) {
    case TShareCatalogue::AddResult::WholeDisk:
        return QStringLiteral("wholeDisk");
    case TShareCatalogue::AddResult::Duplicate:
        return QStringLiteral("duplicate");
    case TShareCatalogue::AddResult::Missing:
        return QStringLiteral("missing");
    case TShareCatalogue::AddResult::TooLong:
        return QStringLiteral("tooLong");
    case TShareCatalogue::AddResult::Counting:
        break;
    }
    return QString();
}

QVariantMap entryFields(const TShareRows::Row &r)
{
    return {{QStringLiteral("category"), sharing::normalisedCategory(r.category)},
            {QStringLiteral("size"), r.sizeText},
            {QStringLiteral("path"), r.path},
            {QStringLiteral("type"), sharing::typeText(r.path)}};
}

} // namespace

void PeerConsole::watchShares()
{
    TShareCatalogue &s = m_client.shares();
    connect(&s, &TShareCatalogue::shareAdded, this, [this](int id, const QString &path) {
        emitEvent(QStringLiteral("shared"), {{QStringLiteral("id"), id}, {QStringLiteral("path"), path}});
    });
    connect(&s, &TShareCatalogue::addFailed, this, [this](const QString &path) {
        emitEvent(QStringLiteral("shareFailed"), {{QStringLiteral("path"), path}});
    });
    connect(&s, &TShareCatalogue::catalogueTooLong, this, [this](int listed, int total) {
        emitEvent(QStringLiteral("catalogueTooLong"),
                  {{QStringLiteral("listed"), listed}, {QStringLiteral("total"), total}});
    });
    // A merged answer adds its rows at the end of the table, so the last `added` rows are this
    // owner's. With 10 rows and added=3, rows 7 to 9 are printed.
    connect(&s, &TShareCatalogue::answerMerged, this,
            [this](const QString &mac, const QString &name, const QString &ip, int added) {
                const TShareRows &rows = m_client.shares().rows();
                QVariantList entries;
                for (int i = rows.rowCount() - added; i < rows.rowCount(); ++i)
                    entries << entryFields(rows.at(i));
                emitEvent(QStringLiteral("catalogue"), {{QStringLiteral("mac"), mac},
                                                        {QStringLiteral("name"), name},
                                                        {QStringLiteral("ip"), ip},
                                                        {QStringLiteral("entries"), entries}});
            });
    TShareDownload &d = s.download();
    connect(&d, &TShareDownload::begun, this, [this](const QString &target, qint64 total) {
        emitEvent(QStringLiteral("downloadBegin"),
                  {{QStringLiteral("local"), target}, {QStringLiteral("total"), total}});
    });
    connect(&d, &TShareDownload::progress, this, [this](const QString &target, qint64 got, qint64 total, int percent) {
        emitEvent(QStringLiteral("downloadProgress"), {{QStringLiteral("local"), target},
                                                       {QStringLiteral("received"), got},
                                                       {QStringLiteral("total"), total},
                                                       {QStringLiteral("percent"), percent}});
    });
    connect(&d, &TShareDownload::ended, this, [this](const QString &target, int code) {
        const TShareDownload::EndTexts t = TShareDownload::endTexts(code);
        emitEvent(QStringLiteral("downloadEnd"), {{QStringLiteral("local"), target},
                                                  {QStringLiteral("code"), code},
                                                  {QStringLiteral("label"), t.label},
                                                  {QStringLiteral("message"), t.message}});
    });
}

bool PeerConsole::executeShares(const QString &cmd, const QString &arg)
{
    TShareCatalogue &s = m_client.shares();
    if (cmd == QLatin1String("share")) {
        // share CATEGORY PATH
        const QString category = arg.section(QLatin1Char(' '), 0, 0);
        // The category is the first word. The path is everything after it, spaces included.
        const QString path = arg.section(QLatin1Char(' '), 1);
        if (category.isEmpty() || path.isEmpty())
            return false;
        const TShareCatalogue::AddResult r = s.AddShare(path, category);
        // Counting means the share was taken on. Every other result is printed here as a refusal
        // with its reason.
        if (r != TShareCatalogue::AddResult::Counting)
            emitEvent(QStringLiteral("shareRefused"),
                      {{QStringLiteral("path"), path}, {QStringLiteral("reason"), refusal(r)}});
        return true;
    }
    if (cmd == QLatin1String("unshare")) {
        // The argument is normalised by sharePath before lookup. An unknown path, or a delete that
        // fails, makes the command malformed.
        const int id = s.idOfPath(TShareCatalogue::sharePath(arg));
        if (id < 0 || !s.DeleteShare(id))
            return false;
        emitEvent(QStringLiteral("unshared"), {{QStringLiteral("id"), id}, {QStringLiteral("path"), arg}});
        return true;
    }
    if (cmd == QLatin1String("catalogues")) {
        // Listing is started for the network. The own local rows are printed straight away as a
        // catalogue from the loopback address, and other owners' catalogues follow as answerMerged
        // events.
        s.BeginListing();
        QVariantList entries;
        for (const TShareRows::Row &r : s.rows().rows())
            if (r.local())
                entries << entryFields(r);
        emitEvent(QStringLiteral("catalogue"), {{QStringLiteral("mac"), m_client.identity().macKey},
                                                {QStringLiteral("name"), m_client.roster().ownCard().UserName},
                                                {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                                {QStringLiteral("entries"), entries}});
        return true;
    }
    if (cmd == QLatin1String("download")) {
        // download OWNER PATH DIR: PATH may hold spaces; a folder's ends in "\"
        const QString owner = arg.section(QLatin1Char(' '), 0, 0);
        const QString dir = arg.section(QLatin1Char(' '), -1);
        const QString path = arg.section(QLatin1Char(' '), 1, -2);
        // The own key matches in any letter case. Any other owner must resolve through the roster.
        const QString mac = owner.toUpper() == m_client.identity().macKey ? owner.toUpper() : resolveUser(owner);
        if (mac.isEmpty() || path.isEmpty() || dir.isEmpty())
            return false;
        const QString target = QDir(dir).filePath(sharing::shareName(path));
        // A listed row with this owner and path is downloaded by its index. Otherwise the request
        // goes straight to the owner, and either call's result is the command's result.
        for (int i = 0; i < s.rows().rowCount(); ++i)
            if (s.rows().at(i).ownerKey == mac && s.rows().at(i).path == path)
                return s.Download(i, target);
        return s.DownloadFrom(mac, path, target);
    }
    return false;
}

} // namespace qor
