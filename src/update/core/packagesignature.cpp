// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/core/packagesignature.h"

#include <memory>
#include <openssl/evp.h>

namespace qor {

namespace {
// Length of a raw Ed25519 public key; a decoded key of any other length is reported as BadKey
// before OpenSSL sees it.
constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// These deleters let unique_ptr free the OpenSSL objects on every early return below.
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
} // namespace

SignatureCheck VerifySignature(const QByteArray &message, const QByteArray &signature, const QString &publicKeyBase64)
{
    if (publicKeyBase64.trimmed().isEmpty())
        return SignatureCheck::NoKey;
    // AbortOnBase64DecodingErrors turns any stray character into a failed decode, so a mangled key
    // gives BadKey rather than a shorter run of bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeyBytes)
        return SignatureCheck::BadKey;
    const QByteArray &raw = decoded.decoded;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(raw.constData()), size_t(raw.size())));
    if (!key)
        return SignatureCheck::BadKey;
    // The signature length is checked only after the key has been built, so a bad key is reported
    // ahead of a bad signature.
    if (signature.size() != kSignatureBytes)
        return SignatureCheck::BadSignature;

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 signs the whole message in one pass, so the init takes no digest; a failure here is
    // blamed on the key.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return SignatureCheck::BadKey;
    const int rc = EVP_DigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()), size_t(signature.size()),
        reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    // Any result other than 1, including OpenSSL's negative error codes, counts as BadSignature.
    return rc == 1 ? SignatureCheck::Valid : SignatureCheck::BadSignature;
}

} // namespace qor
