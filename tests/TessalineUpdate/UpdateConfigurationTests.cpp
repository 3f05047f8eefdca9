#include "TessalineUpdate/UpdateConfiguration.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

using namespace tessaline;

TEST(UpdateVersionOrder, LenientReadingDropsBadPiecesAndComparesByNumber) {
    EXPECT_EQ(versionComponents("1.2.3"), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(versionComponents("2.0-beta.4"), (QList<qint64>{2, 4}));
    EXPECT_EQ(versionComponents("release7.2"), (QList<qint64>{2}));
    EXPECT_EQ(versionComponents("1..2"), (QList<qint64>{1, 2}));
    EXPECT_EQ(versionComponents("99999999999999999999.1"), (QList<qint64>{1}));
    EXPECT_EQ(versionComponents(""), QList<qint64>{});

    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},      {"1.9", "1.10", false},     {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false},
        {"1.2.1", "1.2", true},     {"beta", "", false},        {"beta", "0.0", false},  {"0.1", "beta", true},
        {"2.0-beta", "2.0", false}, {"2.0", "2.0-beta", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isVersionNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdateConfigurationTest, AddressesKeyAndOwnFileName) {
    auto config =
        UpdateConfiguration::withKey("Corvella", QUrl("https://releases.example.org/corvella/"), std::nullopt);
    EXPECT_EQ(config.integrity, UpdateIntegrity::sha256());
    EXPECT_FALSE(config.publicKeyBase64());
    EXPECT_EQ(config.manifestURL().toString(), "https://releases.example.org/corvella/latest/release.json");
    EXPECT_EQ(config.downloadURL("3.0").toString(), "https://releases.example.org/corvella/3.0/Corvella.deb");

    EXPECT_EQ(config.artifactFileName("2.4.1"), QString("Corvella-2.4.1.deb"));
    // A version that would climb out of the cache folder never names a file.
    EXPECT_FALSE(config.artifactFileName("../../x"));
    EXPECT_FALSE(config.artifactFileName("1/2"));
}

TEST(UpdateReleaseRecord, RequiredMembersAndTypes) {
    auto decode = [](const char* json) { return ReleaseInfo::fromJson(QJsonDocument::fromJson(json).object()); };
    const ReleaseInfo r = decode(R"({"version":"1.2","downloadURL":"https://x/y","size":12,"extra":true})");
    EXPECT_EQ(r.size, 12);
    EXPECT_FALSE(r.signature);
    EXPECT_FALSE(r.releaseNotes);
    EXPECT_EQ(ReleaseInfo::fromJson(r.toJson()), r);
    EXPECT_THROW(decode(R"({"version":"1.2","downloadURL":"https://x/y"})"), ReleaseDecodingError);
    EXPECT_THROW(decode(R"({"version":"1.2","downloadURL":"https://x/y","size":"12"})"), ReleaseDecodingError);
    EXPECT_THROW(decode(R"({"version":"1.2","downloadURL":"https://x/y","size":1.5})"), ReleaseDecodingError);
    EXPECT_THROW(decode(R"({"version":"1.2","downloadURL":"https://x/y","size":1,"signature":3})"),
                 ReleaseDecodingError);
}
