#include "TessalineUpdate/UpdateVerifier.h"

#include "TestSigning.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace tessaline;

namespace {

const QString kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const QString kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

VerificationErrorCode verifierFailure(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const VerificationError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no verification error";
    return VerificationErrorCode::fileUnreadable;
}

class UpdateVerifierTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath("file.deb");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(UpdateVerifierTest, DigestIsNormalisedBeforeItIsCompared) {
    const QString abc = write("abc");
    struct Case {
        QString published;
        std::optional<VerificationErrorCode> error;
    };
    const Case cases[] = {
        {kAbcDigest, std::nullopt},
        {kAbcDigest.toUpper(), std::nullopt},
        {"  " + kAbcDigest + "\n", std::nullopt},
        {kAbcDigest.left(63), VerificationErrorCode::invalidSignature},
        {kAbcDigest + "0", VerificationErrorCode::invalidSignature},
        {kAbcDigest.left(63) + "g", VerificationErrorCode::invalidSignature},
        {kEmptyDigest, VerificationErrorCode::digestMismatch},
    };
    for (const Case& c : cases) {
        if (c.error)
            EXPECT_EQ(verifierFailure([&] { UpdateVerifier::verifySHA256(abc, c.published); }), *c.error)
                << c.published.toStdString();
        else
            EXPECT_EQ(UpdateVerifier::verifySHA256(abc, c.published), 3);
    }
    EXPECT_EQ(UpdateVerifier::verifySHA256(write(""), kEmptyDigest), 0);
}

TEST_F(UpdateVerifierTest, KeyIsCheckedBeforeSignatureAndBase64IsStrict) {
    TestSigningKey key;
    const QByteArray message = "hello";
    const QString good = key.signBase64(message);
    const QString pk = key.publicKeyBase64();
    UpdateVerifier::verifyEd25519Signature(message, good, pk);

    struct Case {
        const char* name;
        std::optional<QString> key;
        QString signature;
        VerificationErrorCode error;
    };
    const Case cases[] = {
        {"no key", std::nullopt, good, VerificationErrorCode::invalidPublicKey},
        {"31-byte key", QString::fromLatin1(QByteArray(31, 'k').toBase64()), "bad",
         VerificationErrorCode::invalidPublicKey},
        {"33-byte key", QString::fromLatin1(QByteArray(33, 'k').toBase64()), good,
         VerificationErrorCode::invalidPublicKey},
        {"key with a line break", pk.left(20) + "\n" + pk.mid(20), good, VerificationErrorCode::invalidPublicKey},
        {"key without padding", pk.chopped(1), good, VerificationErrorCode::invalidPublicKey},
        {"signature with a line break", pk, good.left(40) + "\n" + good.mid(40),
         VerificationErrorCode::invalidSignature},
        {"63-byte signature", pk, QString::fromLatin1(QByteArray(63, 's').toBase64()),
         VerificationErrorCode::invalidSignature},
        // A random signature need not hold '+' or '/', so a url-safe character is put in place.
        {"url-safe alphabet", pk, QStringLiteral("-") + good.mid(1), VerificationErrorCode::invalidSignature},
        {"other message", pk, key.signBase64("hellO"), VerificationErrorCode::signatureMismatch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verifierFailure([&] { UpdateVerifier::verifyEd25519Signature(message, c.signature, c.key); }),
                  c.error)
            << c.name;
}

TEST_F(UpdateVerifierTest, SignedManifestDigestAndSizeMustAllHold) {
    TestSigningKey key;
    auto config = UpdateConfiguration::withKey("Corvella", QUrl("https://r.example"), key.publicKeyBase64());
    const QString file = write("abc");
    const IntegrityProof proof{kAbcDigest, key.signBase64(UpdateVerifier::manifestText("2.0", 3, kAbcDigest))};
    UpdateVerifier::verifyUpdate(file, "2.0", 3, proof, config);

    // A feed digest alone is not enough once a key is configured.
    EXPECT_EQ(verifierFailure([&] {
                  UpdateVerifier::verifyUpdate(file, "2.0", 3, {kAbcDigest, std::nullopt}, config);
              }),
              VerificationErrorCode::missingSignature);
    // The signature covers version and size: a feed that changes either is refused.
    EXPECT_EQ(verifierFailure([&] { UpdateVerifier::verifyUpdate(file, "2.1", 3, proof, config); }),
              VerificationErrorCode::signatureMismatch);
    EXPECT_EQ(verifierFailure([&] { UpdateVerifier::verifyUpdate(file, "2.0", 4, proof, config); }),
              VerificationErrorCode::signatureMismatch);
    // A manifest signed by any other key.
    TestSigningKey other;
    const IntegrityProof forged{kAbcDigest, other.signBase64(UpdateVerifier::manifestText("2.0", 3, kAbcDigest))};
    EXPECT_EQ(verifierFailure([&] { UpdateVerifier::verifyUpdate(file, "2.0", 3, forged, config); }),
              VerificationErrorCode::signatureMismatch);
    // One flipped byte of the file.
    write("abd");
    EXPECT_EQ(verifierFailure([&] { UpdateVerifier::verifyUpdate(file, "2.0", 3, proof, config); }),
              VerificationErrorCode::digestMismatch);
}
