// SPDX-License-Identifier: GPL-3.0-or-later
#include "signingkey.h"
#include "update/core/packagesignature.h"
#include "update/core/updatemanifest.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace qor;

// One genuine signature, then a single change to the message, the signature or the key per case,
// each mapped to the SignatureCheck that VerifySignature must return.
TEST(PackageSignature, OnlyAnIntactMessageSignedWithTheKeyIsValid)
{
    test::SigningKey key, other;
    // 26 bytes repeated 100 times gives a 2600-byte message.
    const QByteArray body = QByteArray("#!/bin/sh\necho installing\n").repeated(100);
    const QByteArray good = key.sign(body);
    // Ed25519 signatures are 64 bytes, so the truncated and overlong cases below are each exactly
    // one byte off.
    ASSERT_EQ(good.size(), 64);
    EXPECT_EQ(SignatureFileOf(QStringLiteral("/u/p.run")), QStringLiteral("/u/p.run.sig"));

    QByteArray flipped = good;
    // Flipping the low bit of one byte keeps the length at 64, so only the cryptographic check
    // itself can reject it.
    flipped[10] = char(flipped[10] ^ 1);
    QByteArray tampered = body;
    tampered[5] = 'X';

    struct Case {
        const char *name;
        QByteArray message, signature;
        QString publicKey;
        SignatureCheck expected;
    };
    // A missing key gives NoKey and a key that is not base64 or decodes to 31 bytes rather than 32
    // gives BadKey, while every other mismatch, a wrong signature length included, is
    // BadSignature.
    const Case cases[] = {
        {"good", body, good, key.publicKeyBase64(), SignatureCheck::Valid},
        {"bad signature", body, flipped, key.publicKeyBase64(), SignatureCheck::BadSignature},
        {"tampered message", tampered, good, key.publicKeyBase64(), SignatureCheck::BadSignature},
        {"wrong key", body, good, other.publicKeyBase64(), SignatureCheck::BadSignature},
        {"truncated signature", body, good.left(63), key.publicKeyBase64(), SignatureCheck::BadSignature},
        {"overlong signature", body, good + "x", key.publicKeyBase64(), SignatureCheck::BadSignature},
        {"empty signature", body, QByteArray(), key.publicKeyBase64(), SignatureCheck::BadSignature},
        {"no key configured", body, good, QString(), SignatureCheck::NoKey},
        {"key not base64", body, good, QStringLiteral("not*base64!"), SignatureCheck::BadKey},
        {"key too short", body, good, QString::fromLatin1(QByteArray(31, 'k').toBase64()), SignatureCheck::BadKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VerifySignature(c.message, c.signature, c.publicKey), c.expected);
    }
}

// The signed manifest, not the update list, decides which package may run: its version against
// the running one, its name, size and hash against the package downloaded.
TEST(UpdateManifest, APackageRunsOnlyWhenItsSignedManifestNamesItAndANewerVersion)
{
    // A second key lets a signature be genuine yet made by the wrong signer.
    test::SigningKey key, other;
    const QByteArray package = QByteArray("#!/bin/sh\necho installing\n").repeated(50);
    const QByteArray sha = QCryptographicHash::hash(package, QCryptographicHash::Sha256);
    const QByteArray manifest = test::ManifestFor("1.0.2.0", "p.run", package);
    QByteArray tampered = package;
    tampered[3] = 'X';
    const QByteArray tamperedSha = QCryptographicHash::hash(tampered, QCryptographicHash::Sha256);
    // A second Version line is added to text that is then signed, so the signature holds and only
    // the duplicate key can make CheckPackage answer WrongFile.
    const QByteArray twice = manifest + "Version=9.0.0.0\r\n";

    struct Case {
        const char *name;
        QByteArray manifest, signature;
        QString publicKey, running, packageName;
        qint64 size;
        QByteArray sha256;
        PackageCheck expected;
    };
    const QString pk = key.publicKeyBase64();
    const qint64 n = package.size();
    const Case cases[] = {
        {"newer, intact", manifest, key.sign(manifest), pk, "1.0.1.0", "p.run", n, sha, PackageCheck::Valid},
        {"numeric comparison", manifest, key.sign(manifest), pk, "1.0.1.99", "p.run", n, sha, PackageCheck::Valid},
        // An old signed package offered again under a list that claims a newer version.
        {"downgrade", manifest, key.sign(manifest), pk, "1.0.3.0", "p.run", n, sha, PackageCheck::NotNewer},
        {"same version", manifest, key.sign(manifest), pk, "1.0.2.0", "p.run", n, sha, PackageCheck::NotNewer},
        {"running version unknown", manifest, key.sign(manifest), pk, "", "p.run", n, sha, PackageCheck::NotNewer},
        {"hash differs", manifest, key.sign(manifest), pk, "1.0.1.0", "p.run", n, tamperedSha, PackageCheck::WrongFile},
        {"size differs", manifest, key.sign(manifest), pk, "1.0.1.0", "p.run", n + 1, sha, PackageCheck::WrongFile},
        {"another package's manifest", manifest, key.sign(manifest), pk, "1.0.1.0", "q.run", n, sha,
         PackageCheck::WrongFile},
        {"a key given twice", twice, key.sign(twice), pk, "1.0.1.0", "p.run", n, sha, PackageCheck::WrongFile},
        {"signed with another key", manifest, other.sign(manifest), pk, "1.0.1.0", "p.run", n, sha,
         PackageCheck::Unsigned},
        {"manifest changed after signing", test::ManifestFor("1.0.9.0", "p.run", package), key.sign(manifest), pk,
         "1.0.1.0", "p.run", n, sha, PackageCheck::Unsigned},
        {"no signature", manifest, {}, pk, "1.0.1.0", "p.run", n, sha, PackageCheck::Unsigned},
        {"no key configured", manifest, key.sign(manifest), {}, "1.0.1.0", "p.run", n, sha, PackageCheck::Unsigned},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckPackage(c.manifest, c.signature, c.publicKey, c.running, c.packageName, c.size, c.sha256),
                  c.expected);
    }
}

// A manifest is usable only with all four keys present, a size of zero or more and exactly 64 hex
// digits of hash.
TEST(UpdateManifest, OnlyACompleteManifestIsUsable)
{
    const QByteArray sha(64, 'a');
    const QByteArray good = "Version=1.0.2.0\nUpdateFileName=p.run\nSize=10\nSHA256=" + sha + "\n";
    const TUpdateManifest m = ParseUpdateManifest(good);
    ASSERT_TRUE(m.usable);
    EXPECT_EQ(m.Version, QStringLiteral("1.0.2.0"));
    EXPECT_EQ(m.UpdateFileName, QStringLiteral("p.run"));
    EXPECT_EQ(m.Size, 10);
    // The hex text is stored decoded: 64 'a' digits become 32 bytes of 0xaa.
    EXPECT_EQ(m.Sha256, QByteArray(32, char(0xaa)));
    // Each entry breaks one rule: a missing Version, UpdateFileName or Size, a negative size, 63
    // hex digits, a non-hex 'g', or a good manifest padded past kMaxManifestBytes.
    const QByteArray broken[] = {
        "UpdateFileName=p.run\nSize=10\nSHA256=" + sha,
        "Version=1.0.2.0\nSize=10\nSHA256=" + sha,
        "Version=1.0.2.0\nUpdateFileName=p.run\nSHA256=" + sha,
        "Version=1.0.2.0\nUpdateFileName=p.run\nSize=-1\nSHA256=" + sha,
        "Version=1.0.2.0\nUpdateFileName=p.run\nSize=10\nSHA256=" + sha.left(63),
        "Version=1.0.2.0\nUpdateFileName=p.run\nSize=10\nSHA256=" + sha.left(63) + "g",
        good + QByteArray(kMaxManifestBytes, ' '),
    };
    for (const QByteArray &text : broken) {
        // The trace is cut to 120 bytes because the padded case is larger than kMaxManifestBytes.
        SCOPED_TRACE(text.left(120).toStdString());
        EXPECT_FALSE(ParseUpdateManifest(text).usable);
    }
}
