// SPDX-License-Identifier: GPL-3.0-or-later
#include "signingkey.h"

#include <QCryptographicHash>
#include <QFile>
#include <openssl/evp.h>

namespace qor::test {

SigningKey::SigningKey()
{
    // If the context or key generation fails, m_key stays null and publicKeyBase64 returns an
    // empty string.
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY *key = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    m_key = key;
}

SigningKey::~SigningKey()
{
    // The copy operations are deleted, so each key has one owner and is freed once.
    EVP_PKEY_free(static_cast<EVP_PKEY *>(m_key));
}

QString SigningKey::publicKeyBase64() const
{
    // A raw Ed25519 public key is 32 bytes, which base64 turns into 44 characters.
    unsigned char raw[32];
    size_t len = sizeof raw;
    if (!m_key || EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY *>(m_key), raw, &len) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), int(len)).toBase64());
}

QByteArray SigningKey::sign(const QByteArray &message) const
{
    // Ed25519 signs the whole message in one call with no separate digest, hence the null digest
    // arguments; len comes back as the real signature length.
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    QByteArray sig(64, '\0');
    size_t len = size_t(sig.size());
    const bool ok =
        ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(m_key)) == 1 &&
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    // An empty result means failure, which signFile checks before writing.
    return ok ? sig.left(int(len)) : QByteArray();
}

bool SigningKey::signFile(const QString &path) const
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray sig = sign(in.readAll());
    QFile out(path + QStringLiteral(".sig"));
    // The .sig file is only written when signing worked, and a short write counts as failure.
    return !sig.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(sig) == sig.size();
}

QByteArray ManifestFor(const QByteArray &version, const QByteArray &name, const QByteArray &package)
{
    // Lines end in CRLF, and the hash is written as 64 lowercase hex digits.
    return "Version=" + version + "\r\nUpdateFileName=" + name + "\r\nSize=" + QByteArray::number(package.size()) +
           "\r\nSHA256=" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + "\r\n";
}

} // namespace qor::test
