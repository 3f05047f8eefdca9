#include "TestPKI.h"
#include "platform/crypto/Crypto.h"
#include "servertrust/PinnedSession.h"

#include <gtest/gtest.h>

using namespace tessaline;
using Answer = PinningDecision::Answer;

namespace {

ServiceEnvironment environment(QSet<QString> pins) {
    ServiceEnvironment env;
    env.pinnedPublicKeyHashes = std::move(pins);
    env.extraTrustAnchors = {TestPKI::shared().der("root")};
    return env;
}

QList<QByteArray> chain(std::initializer_list<const char*> names) {
    QList<QByteArray> out;
    for (const char* n : names) out.append(TestPKI::shared().der(n));
    return out;
}

}  // namespace

TEST(Pinning, SpkiHashesMatchTheStandardFormOrFallBackToTheRawKey) {
    TestPKI& pki = TestPKI::shared();
    ASSERT_TRUE(pki.ok());
    for (const char* name : {"leaf", "intermediate", "rsa2048"})
        EXPECT_EQ(PinnedSession::spkiHash(pki.der(name)), pki.spkiSha256(name)) << name;
    QStringList log;
    const QString odd = PinnedSession::spkiHash(pki.der("rsa3072"), &log);
    EXPECT_NE(odd, pki.spkiSha256("rsa3072"));
    EXPECT_EQ(odd.size(), 44);
    EXPECT_TRUE(log.contains(QStringLiteral("Pinning: unsupported RSA key size: 3072")));
    EXPECT_EQ(PinnedSession::spkiHash("not a certificate"), QString());
}

TEST(Pinning, DecisionsForChainsAndPins) {
    TestPKI& pki = TestPKI::shared();
    ASSERT_TRUE(pki.ok());
    const QString intermediatePin = pki.spkiSha256("intermediate");
    const QString otherPin = pki.spkiSha256("otherLeaf");
    struct Case {
        const char* name;
        QList<QByteArray> presented;
        QString host;
        QSet<QString> pins;
        Answer answer;
        const char* logLine;
    } cases[] = {
        {"no pins",
         chain({"otherLeaf"}),
         "localhost",
         {},
         Answer::performDefaultHandling,
         "Pinning: no pins configured, deferring to system trust"},
        {"pinned intermediate",
         chain({"leaf", "intermediate"}),
         "localhost",
         {intermediatePin},
         Answer::useCredential,
         "Pinning: chain has 3 certificates, checking against 1 pinned hashes"},
        {"pinned root",
         chain({"leaf", "intermediate"}),
         "localhost",
         {pki.spkiSha256("root")},
         Answer::useCredential,
         nullptr},
        {"no pinned key",
         chain({"leaf", "intermediate"}),
         "localhost",
         {otherPin, QStringLiteral("AAAA")},
         Answer::cancel,
         nullptr},
        {"untrusted chain with a pinned key",
         chain({"otherLeaf"}),
         "localhost",
         {otherPin},
         Answer::cancel,
         "Pinning: trust evaluation failed: unable to get local issuer certificate"},
        {"wrong host", chain({"leaf", "intermediate"}), "example.org", {intermediatePin}, Answer::cancel, nullptr},
        {"no chain", {}, "localhost", {intermediatePin}, Answer::cancel, "Pinning: no server trust available"},
    };
    for (const Case& c : cases) {
        const PinningDecision d = PinnedSession::evaluate(c.presented, c.host, environment(c.pins), false);
        EXPECT_EQ(d.answer, c.answer) << c.name << "\n" << d.log.join(u'\n').toStdString();
        if (c.logLine) {
            EXPECT_TRUE(d.log.contains(QString::fromUtf8(c.logLine))) << c.name;
        }
    }
}

TEST(Pinning, LogShowsTheLeafBeforeTheMatchAndSortedExpectations) {
    TestPKI& pki = TestPKI::shared();
    ASSERT_TRUE(pki.ok());
    const QString intermediatePin = pki.spkiSha256("intermediate");
    auto d = PinnedSession::evaluate(chain({"leaf", "intermediate"}), QStringLiteral("localhost"),
                                     environment({intermediatePin}), false);
    const QStringList matches = d.log.filter(QStringLiteral("matched="));
    ASSERT_EQ(matches.size(), 2);
    EXPECT_TRUE(matches[0].startsWith(QStringLiteral("Pinning: [0] ")) &&
                matches[0].endsWith(QStringLiteral("matched=0")));
    EXPECT_TRUE(matches[1].endsWith(QStringLiteral("hash=") + intermediatePin + QStringLiteral(" matched=1")));

    d = PinnedSession::evaluate(chain({"leaf", "intermediate"}), QStringLiteral("localhost"),
                                environment({QStringLiteral("b="), QStringLiteral("a=")}), false);
    EXPECT_EQ(d.log.last(), QStringLiteral("Pinning: expected hashes: a=, b="));
    EXPECT_EQ(d.log.at(d.log.size() - 2), QStringLiteral("Pinning: NO match found - rejecting connection"));
}
