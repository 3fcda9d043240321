// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace qor {

// Why signed bytes may not be trusted; Valid only for an intact message signed with the key.
enum class SignatureCheck { Valid, NoKey, BadKey, BadSignature };

// Checks signature, the 64-byte Ed25519 signature of the whole message, made
// with the private half of publicKey (base64 of the raw 32-byte public key).
SignatureCheck VerifySignature(const QByteArray &message, const QByteArray &signature, const QString &publicKeyBase64);

// The signature file beside a signed file.
inline QString SignatureFileOf(const QString &path)
{
    return path + QStringLiteral(".sig");
}

} // namespace qor
