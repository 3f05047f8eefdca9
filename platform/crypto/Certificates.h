#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace platform::crypto {

// A certificate's public key as the pin check needs it.
struct CertificateKey {
    enum class Type { rsa, ellipticCurve, other };
    Type type = Type::other;
    QString typeName;  // "RSA", "EC", … for log lines
    int bits = 0;
    QByteArray subjectPublicKeyInfo;  // DER SubjectPublicKeyInfo
    QByteArray rawKey;                // PKCS #1 RSAPublicKey for RSA, the uncompressed point for EC
};

// Reads the key of a DER certificate; none when the certificate or its key cannot be read.
std::optional<CertificateKey> certificateKey(QByteArrayView der);
// One-line subject ("CN=…"), empty when unreadable.
QString certificateSubject(QByteArrayView der);

struct ChainVerification {
    bool trusted = false;
    QString failure;          // why it is not trusted
    QList<QByteArray> chain;  // the verified chain, leaf first, up to and including the anchor
};

// Builds and verifies the chain of `presented` (leaf first, DER; later entries are untrusted
// helpers) for a TLS server named `host`, against the system's trust store (when
// `systemAnchors`) and `extraAnchors`.
ChainVerification verifyServerChain(const QList<QByteArray>& presented, const QList<QByteArray>& extraAnchors,
                                    bool systemAnchors, const QString& host);

}  // namespace platform::crypto
