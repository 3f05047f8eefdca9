#include "platform/crypto/Crypto.h"

#include <gtest/gtest.h>

using namespace platform::crypto;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

struct HmacVector {
    const char* name;
    QByteArray key;
    QByteArray data;
    const char* mac;  // full HMAC-SHA256, or its first 16 bytes (truncated case)
};

}  // namespace

// RFC 4231, test cases 1-4, 5 (truncated to 128 bits), 6 and 7.
TEST(Crypto, HmacSha256MatchesRfc4231) {
    const HmacVector vectors[] = {
        {"1", QByteArray(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), QByteArray(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"5", QByteArray(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {"6", QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", QByteArray(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const HmacVector& v : vectors) {
        const QByteArray expected = hex(v.mac);
        EXPECT_EQ(hmacSha256(v.key, v.data).left(expected.size()), expected) << "case " << v.name;
    }
}

TEST(Crypto, EmptyKeyStillSigns) {
    EXPECT_EQ(lowercaseHex(hmacSha256(QByteArray(), QByteArray())),
              QStringLiteral("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"));
}

TEST(Crypto, Sha256AndHex) {
    EXPECT_EQ(lowercaseHex(sha256("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(lowercaseHex(QByteArray("\x0a\xff\x00", 3)), QStringLiteral("0aff00"));
}

TEST(Crypto, RandomBytesDiffer) {
    const QByteArray a = randomBytes(16), b = randomBytes(16);
    EXPECT_EQ(a.size(), 16);
    EXPECT_NE(a, b);
}

// RFC 8032, test 2 (one-byte message).
TEST(Crypto, Ed25519VerifiesTheRfcVectorAndRefusesAChange) {
    const QByteArray key = hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray message = hex("72");
    QByteArray signature =
        hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4"
            "302aeeb"
            "00d291612bb0c00");
    EXPECT_TRUE(ed25519Verify(key, message, signature));
    EXPECT_FALSE(ed25519Verify(key, hex("73"), signature));
    signature[0] = char(signature[0] ^ 1);
    EXPECT_FALSE(ed25519Verify(key, message, signature));
    EXPECT_FALSE(ed25519Verify(key.left(31), message, signature));
}
