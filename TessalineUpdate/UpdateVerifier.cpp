#include "TessalineUpdate/UpdateVerifier.h"

#include "TessalineUtils/Logging.h"
#include "platform/crypto/Crypto.h"

#include <openssl/evp.h>
#include <QFile>

TESSALINE_LOG(lcUpdateVerifier, "UpdateVerifier")

namespace tessaline {

namespace {

QString verifierMessage(VerificationErrorCode code, const QString& detail) {
    switch (code) {
        case VerificationErrorCode::invalidPublicKey:
            return QStringLiteral("Invalid public key configuration");
        case VerificationErrorCode::invalidSignature:
            return QStringLiteral("Invalid signature format");
        case VerificationErrorCode::signatureMismatch:
            return QStringLiteral("Signature verification failed");
        case VerificationErrorCode::missingSignature:
            return QStringLiteral("Update signature missing");
        case VerificationErrorCode::digestMismatch:
            return QStringLiteral("The download does not match what was published");
        case VerificationErrorCode::sizeMismatch:
            return QStringLiteral("The download did not arrive complete.");
        case VerificationErrorCode::fileUnreadable:
            return detail;
    }
    return {};
}

}  // namespace

VerificationError::VerificationError(VerificationErrorCode code, const QString& detail)
    : ErrorOf(QStringLiteral("UpdateVerifier"), code, verifierMessage(code, detail)) {}

QByteArray UpdateVerifier::manifestText(const QString& version, qint64 size, const QString& sha256Hex) {
    return "corvella-release\nversion=" + version.toUtf8() + "\nsize=" + QByteArray::number(size) +
           "\nsha256=" + sha256Hex.trimmed().toLower().toLatin1() + "\n";
}

std::optional<QByteArray> UpdateVerifier::decodeStrictBase64(const QString& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    for (QChar c : text) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                        c == QLatin1Char('/') || c == QLatin1Char('=');
        if (!ok) return std::nullopt;
    }
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

void UpdateVerifier::verifyEd25519Signature(const QByteArray& message, const QString& signatureBase64,
                                            const std::optional<QString>& publicKeyBase64) {
    const auto key = publicKeyBase64 ? decodeStrictBase64(*publicKeyBase64) : std::nullopt;
    if (!key || key->size() != 32) {
        qCDebug(lcUpdateVerifier) << "Invalid public key configuration";
        throw VerificationError(VerificationErrorCode::invalidPublicKey);
    }
    const auto signature = decodeStrictBase64(signatureBase64);
    if (!signature || signature->size() != 64) {
        qCDebug(lcUpdateVerifier) << "Invalid signature format";
        throw VerificationError(VerificationErrorCode::invalidSignature);
    }
    if (!platform::crypto::ed25519Verify(*key, message, *signature)) {
        qCDebug(lcUpdateVerifier) << "Ed25519 signature verification failed";
        throw VerificationError(VerificationErrorCode::signatureMismatch);
    }
    qCDebug(lcUpdateVerifier) << "Ed25519 signature verified successfully";
}

QString UpdateVerifier::normalizedDigest(const QString& published) {
    const QString hex = published.trimmed().toLower();
    bool ok = hex.size() == 64;
    for (QChar c : hex)
        ok = ok &&
             ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
    if (!ok) {
        qCDebug(lcUpdateVerifier) << "Published digest is not a sha256";
        throw VerificationError(VerificationErrorCode::invalidSignature);
    }
    return hex;
}

qint64 UpdateVerifier::verifySHA256(const QString& path, const QString& expectedHex) {
    const QString expected = normalizedDigest(expectedHex);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VerificationError(VerificationErrorCode::fileUnreadable, file.errorString());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) throw VerificationError(VerificationErrorCode::fileUnreadable, file.errorString());
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buffer.constData(), size_t(n));
        total += n;
    }
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    const QString actual = platform::crypto::lowercaseHex(QByteArrayView(reinterpret_cast<const char*>(digest), 32));
    if (actual != expected) {
        qCDebug(lcUpdateVerifier) << "Digest mismatch";
        throw VerificationError(VerificationErrorCode::digestMismatch);
    }
    qCDebug(lcUpdateVerifier) << "sha256 verified successfully";
    return total;
}

void UpdateVerifier::verifyUpdate(const QString& path, const QString& version, qint64 expectedSize,
                                  const IntegrityProof& proof, const UpdateConfiguration& configuration) {
    if (configuration.integrity.kind == UpdateIntegrity::Kind::ed25519) {
        if (!proof.signatureBase64) {
            qCDebug(lcUpdateVerifier) << "Feed proof does not match the configured integrity";
            throw VerificationError(VerificationErrorCode::missingSignature);
        }
        // The digest is only trusted once the signature over it holds.
        const QString digest = normalizedDigest(proof.sha256Hex);
        verifyEd25519Signature(manifestText(version, expectedSize, digest), *proof.signatureBase64,
                               configuration.publicKeyBase64());
    }
    const qint64 size = verifySHA256(path, proof.sha256Hex);
    if (size != expectedSize) throw VerificationError(VerificationErrorCode::sizeMismatch);
    qCDebug(lcUpdateVerifier) << "Full update verification passed";
}

}  // namespace tessaline
