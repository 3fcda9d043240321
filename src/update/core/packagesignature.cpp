#include "update/core/packagesignature.h"

#include <QByteArray>
#include <QFile>

#include <memory>
#include <openssl/evp.h>

namespace qor {

namespace {
constexpr qint64 kMaxPackageBytes = qint64(1) << 30; // Ed25519 signs the whole message in one piece
constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;

struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
} // namespace

SignatureCheck VerifyPackageSignature(const QString &packagePath, const QString &publicKeyBase64)
{
    if (publicKeyBase64.trimmed().isEmpty())
        return SignatureCheck::NoKey;
    const auto decoded =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kKeyBytes)
        return SignatureCheck::BadKey;
    const QByteArray &raw = decoded.decoded;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(raw.constData()), size_t(raw.size())));
    if (!key)
        return SignatureCheck::BadKey;

    QFile sigFile(SignatureFileOf(packagePath));
    if (!sigFile.exists())
        return SignatureCheck::NoSignature;
    if (!sigFile.open(QIODevice::ReadOnly))
        return SignatureCheck::Unreadable;
    const QByteArray signature = sigFile.read(kSignatureBytes + 1);
    if (signature.size() != kSignatureBytes)
        return SignatureCheck::BadSignature;

    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly) || package.size() > kMaxPackageBytes)
        return SignatureCheck::Unreadable;
    const QByteArray body = package.readAll();
    if (body.size() != package.size())
        return SignatureCheck::Unreadable;

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return SignatureCheck::BadKey;
    const int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                    size_t(signature.size()), reinterpret_cast<const unsigned char *>(body.constData()),
                                    size_t(body.size()));
    return rc == 1 ? SignatureCheck::Valid : SignatureCheck::BadSignature;
}

} // namespace qor
