// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace qor::test {

// A fresh Ed25519 key pair for signing packages in tests.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    QString publicKeyBase64() const;
    QByteArray sign(const QByteArray &message) const;
    // Writes path + ".sig" for the file at path.
    bool signFile(const QString &path) const;

private:
    void *m_key = nullptr; // EVP_PKEY
};

// The manifest a publisher signs for package under name (as scripts/make-update.sh writes it).
QByteArray ManifestFor(const QByteArray &version, const QByteArray &name, const QByteArray &package);

} // namespace qor::test
