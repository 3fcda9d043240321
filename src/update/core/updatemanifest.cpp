// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/updatemanifest.h"

#include "update/core/packagesignature.h"
#include "update/core/updateversion.h"

#include <QStringList>

#include <algorithm>

namespace qor {

TUpdateManifest ParseUpdateManifest(const QByteArray &text)
{
    TUpdateManifest m;
    // The size cap is applied before decoding, so oversized text is never parsed.
    if (text.size() > kMaxManifestBytes)
        return m;
    QString size, sha;
    bool haveVersion = false, haveName = false, haveSize = false, haveSha = false;
    QString all = QString::fromUtf8(text);
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // With CR mapped to LF, SkipEmptyParts drops blank lines, including those left by CRLF pairs.
    for (const QString &line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A key given twice makes the manifest ambiguous: refused rather than guessed.
        auto take = [&](const char *key, QString &into, bool &seen) {
            if (name.compare(QLatin1String(key), Qt::CaseInsensitive) != 0)
                return true;
            if (seen)
                return false;
            seen = true;
            into = value;
            return true;
        };
        // A name matches at most one key, so at most one take stores a value; a repeat of any of
        // the four keys refuses the whole manifest.
        if (!take("Version", m.Version, haveVersion) || !take("UpdateFileName", m.UpdateFileName, haveName) ||
            !take("Size", size, haveSize) || !take("SHA256", sha, haveSha))
            return TUpdateManifest{};
    }
    bool ok = false;
    // A missing Size leaves the string empty, so the conversion fails and the manifest is refused;
    // "Size=-1" is refused as well.
    m.Size = size.toLongLong(&ok);
    if (!ok || m.Size < 0)
        return TUpdateManifest{};
    static const QString hexDigits = QStringLiteral("0123456789abcdefABCDEF");
    // Exactly 64 hex digits in either case, giving the 32 raw bytes below; a missing SHA256 fails
    // here.
    if (sha.size() != 64 || !std::all_of(sha.cbegin(), sha.cend(), [](QChar c) { return hexDigits.contains(c); }))
        return TUpdateManifest{};
    m.Sha256 = QByteArray::fromHex(sha.toLatin1());
    m.usable = !m.Version.isEmpty() && !m.UpdateFileName.isEmpty();
    // A default-constructed manifest is returned rather than a partly filled one, so callers only
    // ever see a complete manifest or a blank one.
    return m.usable ? m : TUpdateManifest{};
}

PackageCheck CheckPackage(const QByteArray &manifest, const QByteArray &manifestSignature, const QString &publicKey,
                          const QString &runningVersion, const QString &packageName, qint64 packageSize,
                          const QByteArray &packageSha256)
{
    // The signature is checked over the raw bytes before any parsing, so the parser only sees
    // signed text; the size cap matches the parser's.
    if (manifest.size() > kMaxManifestBytes ||
        VerifySignature(manifest, manifestSignature, publicKey) != SignatureCheck::Valid)
        return PackageCheck::Unsigned;
    const TUpdateManifest m = ParseUpdateManifest(manifest);
    // The file name is compared exactly, in letter case too, although the keys themselves match in
    // any case.
    if (!m.usable || m.UpdateFileName != packageName || m.Size != packageSize || m.Sha256 != packageSha256)
        return PackageCheck::WrongFile;
    // An older signed package offered again, or one that leaves the version as it is, never runs.
    if (!IsNewerVersion(runningVersion, m.Version))
        return PackageCheck::NotNewer;
    return PackageCheck::Valid;
}

} // namespace qor
