#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace platform::crypto {

QByteArray sha256(QByteArrayView data);
// HMAC-SHA256 (RFC 2104); any key length, the empty key included.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView message);
// Bytes from the system's secure generator; throws std::runtime_error when it has none to give.
QByteArray randomBytes(int count);
// A 32-byte raw public key and a 64-byte signature.
bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
// Two lower-case hexadecimal digits per byte, high nibble first.
QString lowercaseHex(QByteArrayView bytes);

}  // namespace platform::crypto
