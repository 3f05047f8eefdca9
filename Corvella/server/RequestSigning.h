#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corvella {

// The request-signing key from the deployment configuration ("CorvellaAPISecret"); none when it
// is missing or empty, in which case nothing is sent at all.
std::optional<QString> readRequestSigningKey();

// The bytes that are signed: the timestamp, ".", then the body as sent.
QByteArray signedMessage(const QString& timestamp, const QByteArray& body);
// "X-Corvella-Signature": the timestamp, ".", and the HMAC-SHA256 of `signedMessage` in lower-case hex.
QString requestSignature(const QString& timestamp, const QByteArray& body, const QString& secret);
QString lowercaseHex(const QByteArray& code);

}  // namespace corvella
