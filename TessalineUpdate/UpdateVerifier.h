#pragma once

#include "TessalineUpdate/UpdateConfiguration.h"
#include "TessalineUtils/Error.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessaline {

// What a release publishes for its file: the file's SHA-256 and size, and, for a signed release, an
// Ed25519 signature over the manifest text of version, size and digest (`manifestText`).
struct IntegrityProof {
    QString sha256Hex;
    std::optional<QString> signatureBase64;
    bool operator==(const IntegrityProof&) const = default;
};

enum class VerificationErrorCode {
    invalidPublicKey,
    invalidSignature,
    signatureMismatch,
    missingSignature,
    digestMismatch,
    sizeMismatch,
    fileUnreadable,
};

class VerificationError : public ErrorOf<VerificationError, VerificationErrorCode> {
public:
    explicit VerificationError(VerificationErrorCode code, const QString& detail = {});
};

namespace UpdateVerifier {

// "corvella-release\nversion=<v>\nsize=<n>\nsha256=<lower-case hex>\n": the bytes the release
// service signs. One canonical text, so that no JSON re-encoding can change what was signed.
QByteArray manifestText(const QString& version, qint64 size, const QString& sha256Hex);

// Strict standard Base64 (padding required, no white space); none when the text is not that.
std::optional<QByteArray> decodeStrictBase64(const QString& text);

// Plain Ed25519 over `message`. Checks the key (32 bytes) before the signature (64 bytes).
void verifyEd25519Signature(const QByteArray& message, const QString& signatureBase64,
                            const std::optional<QString>& publicKeyBase64);
// Trimmed and lower-cased published digest; throws invalidSignature when it is not 64 hex digits.
QString normalizedDigest(const QString& published);
// Streams the file in 1 MiB reads; throws digestMismatch, or fileUnreadable.
// Returns the file's size in bytes.
qint64 verifySHA256(const QString& path, const QString& expectedHex);
// The whole check before anything is staged: with a key configured, the manifest signature first,
// then the streamed digest and the exact size; without a key, the digest and size only.
void verifyUpdate(const QString& path, const QString& version, qint64 expectedSize, const IntegrityProof& proof,
                  const UpdateConfiguration& configuration);

}  // namespace UpdateVerifier

}  // namespace tessaline
