#pragma once

#include <QString>

namespace qor {

// Why a package may not run; Valid only for an intact package signed with the key.
enum class SignatureCheck { Valid, NoKey, BadKey, NoSignature, BadSignature, Unreadable };

// Checks packagePath against packagePath + ".sig", the 64-byte Ed25519
// signature of the whole file, made with the private half of publicKey
// (base64 of the raw 32-byte public key).
SignatureCheck VerifyPackageSignature(const QString &packagePath, const QString &publicKeyBase64);

inline QString SignatureFileOf(const QString &packagePath)
{
    return packagePath + QStringLiteral(".sig");
}

} // namespace qor
