#include "signingkey.h"
#include "testsupport.h"
#include "update/core/packagesignature.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace qor;
using qor::test::writeFile;

TEST(PackageSignature, OnlyAnIntactPackageSignedWithTheKeyIsValid)
{
    QTemporaryDir dir;
    test::SigningKey key, other;
    const QByteArray body = QByteArray("#!/bin/sh\necho installing\n").repeated(100);
    const QString pkg = dir.filePath(QStringLiteral("p.run"));
    const QString sig = SignatureFileOf(pkg);
    ASSERT_EQ(sig, pkg + QStringLiteral(".sig"));
    const QByteArray good = key.sign(body);
    ASSERT_EQ(good.size(), 64);

    QByteArray flipped = good;
    flipped[10] = char(flipped[10] ^ 1);
    QByteArray tampered = body;
    tampered[5] = 'X';

    struct Case {
        const char *name;
        QByteArray package;
        std::optional<QByteArray> signature; // nullopt: no .sig file
        QString publicKey;
        SignatureCheck expected;
    };
    const Case cases[] = {
        {"good", body, good, key.publicKeyBase64(), SignatureCheck::Valid},
        {"bad signature", body, flipped, key.publicKeyBase64(), SignatureCheck::BadSignature},
        {"tampered package", tampered, good, key.publicKeyBase64(), SignatureCheck::BadSignature},
        {"missing signature", body, std::nullopt, key.publicKeyBase64(), SignatureCheck::NoSignature},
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
        QFile::remove(sig);
        ASSERT_TRUE(writeFile(pkg, c.package));
        if (c.signature) {
            ASSERT_TRUE(writeFile(sig, *c.signature));
        }
        EXPECT_EQ(VerifyPackageSignature(pkg, c.publicKey), c.expected);
    }
}

TEST(PackageSignature, AMissingPackageIsNotValid)
{
    QTemporaryDir dir;
    test::SigningKey key;
    const QString pkg = dir.filePath(QStringLiteral("gone.run"));
    ASSERT_TRUE(writeFile(SignatureFileOf(pkg), key.sign("x")));
    EXPECT_NE(VerifyPackageSignature(pkg, key.publicKeyBase64()), SignatureCheck::Valid);
}
