#include "platform/crypto/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <QString>
#include <stdexcept>

namespace platform::crypto {

QByteArray sha256(QByteArrayView data) {
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), size_t(data.size()),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView message) {
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    // HMAC() refuses a null key pointer even for length 0.
    static const unsigned char empty = 0;
    const void* keyData = key.isEmpty() ? static_cast<const void*>(&empty) : key.data();
    if (!HMAC(EVP_sha256(), keyData, int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
              size_t(message.size()), reinterpret_cast<unsigned char*>(out.data()), &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    out.resize(int(length));
    return out;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("secure random generator failed");
    return out;
}

bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.data()), 32);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), 64,
                               reinterpret_cast<const unsigned char*>(message.data()), size_t(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

QString lowercaseHex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

}  // namespace platform::crypto
