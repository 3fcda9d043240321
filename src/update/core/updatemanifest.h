// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace qor {

// What the publisher signs for one package: lines of name=value
//   Version=1.0.2.0
//   UpdateFileName=qor-update-1.0.2.0.run
//   Size=<bytes>
//   SHA256=<64 hex digits>
// in <package>.manifest, with its Ed25519 signature in <package>.manifest.sig.
// The update list only points at a package; what runs is decided by this.
struct TUpdateManifest {
    QString Version;
    QString UpdateFileName;
    qint64 Size = -1;
    QByteArray Sha256; // 32 raw bytes
    bool usable = false;
};

inline constexpr qint64 kMaxManifestBytes = 4096;

TUpdateManifest ParseUpdateManifest(const QByteArray &text);

inline QString ManifestFileOf(const QString &package)
{
    return package + QStringLiteral(".manifest");
}

// Whether a package may run, and if not, why.
enum class PackageCheck {
    Valid,
    Unsigned,  // the manifest's signature does not hold for the key (or no key is set)
    WrongFile, // the manifest is for another file, or its size or hash differ from the package's
    NotNewer,  // the signed version is not newer than the running one (or the running one is unknown)
};

// The facts of the package as downloaded (its plain name, size and SHA-256),
// checked against the signed manifest and the running program's version.
PackageCheck CheckPackage(const QByteArray &manifest, const QByteArray &manifestSignature, const QString &publicKey,
                          const QString &runningVersion, const QString &packageName, qint64 packageSize,
                          const QByteArray &packageSha256);

} // namespace qor
