#include "Corvella/server/RequestSigning.h"

#include "TessalineUtils/BundleInfo.h"
#include "platform/crypto/Crypto.h"

namespace corvella {

std::optional<QString> readRequestSigningKey() {
    auto key = tessaline::BundleInfo::configuration(QStringLiteral("CorvellaAPISecret"));
    if (!key || key->isEmpty()) return std::nullopt;
    return key;
}

QByteArray signedMessage(const QString& timestamp, const QByteArray& body) {
    return timestamp.toUtf8() + '.' + body;
}

QString lowercaseHex(const QByteArray& code) {
    return platform::crypto::lowercaseHex(code);
}

QString requestSignature(const QString& timestamp, const QByteArray& body, const QString& secret) {
    const QByteArray code = platform::crypto::hmacSha256(secret.toUtf8(), signedMessage(timestamp, body));
    return timestamp + u'.' + lowercaseHex(code);
}

}  // namespace corvella
