#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class QSslConfiguration;

// Certificates made by the openssl tool in a private folder for one test process:
// "root" → "intermediate" → "leaf" (localhost, 127.0.0.1), "rsa2048" and "rsa3072" leaves under
// the same intermediate, and "otherRoot" → "otherLeaf", a chain nobody trusts.
class TestPKI {
public:
    TestPKI();
    bool ok() const { return ok_; }
    QString pemPath(const QString& name) const;
    QString keyPath(const QString& name) const;
    QByteArray der(const QString& name) const;
    QByteArray pem(const QString& name) const;
    QByteArray key(const QString& name) const;
    // Base64 SHA-256 of the certificate's SubjectPublicKeyInfo, as the openssl tool exports it.
    QString spkiSha256(const QString& name) const;
    // A loopback server's TLS set-up: the leaf's key and its chain up to the intermediate.
    QSslConfiguration leafServerConfiguration() const;
    // Installs the service environment that trusts loopback servers using `leafServerConfiguration`:
    // the root as an extra anchor and the intermediate's key as the pin.
    void trustLoopbackServers() const;

    static TestPKI& shared();

private:
    bool run(const QStringList& args, const QByteArray& input = {}, QByteArray* output = nullptr) const;
    bool makeKey(const QString& name, bool rsa, int bits);
    bool makeRoot(const QString& name, const QString& cn);
    bool makeSigned(const QString& name, const QString& cn, const QString& issuer, bool ca);
    QTemporaryDir dir_;
    bool ok_ = false;
};
