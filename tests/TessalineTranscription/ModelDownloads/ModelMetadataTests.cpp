#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"
#include "TessalineTranscription/ModelDownloads/ModelMetadata.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

ModelMetadata::FileEntry entry(const char* name, int64_t size = 1, const char* sha = "AB") {
    return {QString::fromUtf8(name), size, QString::fromLatin1(sha)};
}

ModelMetadata manifest(std::vector<ModelMetadata::FileEntry> files,
                       std::optional<std::vector<ModelMetadata::FileEntry>> joined = std::nullopt) {
    return {QStringLiteral("4.0"), 10, std::move(files), std::move(joined), std::nullopt, std::nullopt};
}

QStringList names(const ModelMetadata::LogicalFile& file) {
    QStringList out;
    for (const auto& p : file.parts) out << p.name;
    return out;
}

}  // namespace

TEST(ModelMetadataTest, DecodesOptionalKeysAndRefusesMissingRequiredOnes) {
    const auto full = ModelMetadata::decode(
        R"({"version":"4","totalSize":3,"files":[{"name":"a","size":3,"sha256":"x"}],"joined":null,"extra":1})");
    EXPECT_EQ(full.version, "4");
    EXPECT_FALSE(full.joined.has_value());
    EXPECT_FALSE(full.minAppVersion.has_value());
    EXPECT_EQ(full.files, (std::vector{ModelMetadata::FileEntry{"a", 3, "x"}}));

    for (const char* bad : {R"({"version":"4","totalSize":3})", R"({"version":4,"totalSize":3,"files":[]})",
                            R"({"version":"4","totalSize":1.5,"files":[]})",
                            R"({"version":"4","totalSize":3,"files":[{"name":"a","sha256":"x"}]})", "not json"}) {
        EXPECT_THROW(ModelMetadata::decode(bad), ModelMetadataDecodingError) << bad;
    }
}

TEST(ModelMetadataTest, EncodesKeysInOrderLeavingOutAbsentOptionals) {
    EXPECT_EQ(manifest({entry("a", 2, "x")}).encode(),
              R"({"version":"4.0","totalSize":10,"files":[{"name":"a","size":2,"sha256":"x"}]})");
    auto withNotes = manifest({});
    withNotes.releaseNotes = QStringLiteral("new \"fast\"");
    EXPECT_EQ(withNotes.encode(), R"({"version":"4.0","totalSize":10,"files":[],"releaseNotes":"new \"fast\""})");
    // What is written decodes to the same manifest.
    EXPECT_EQ(ModelMetadata::decode(withNotes.encode()).releaseNotes, withNotes.releaseNotes);
}

TEST(ModelMetadataTest, GroupsPartsIntoLogicalFilesInFirstMetOrder) {
    const auto files = manifest({entry("b.part1"), entry("a.bin"), entry("b.part0"), entry("x.tar.gz.part002"),
                                 entry("x.tar.gz.part1"), entry("x.tar.gz.part0"), entry("a.part1.part2"),
                                 entry("c.PART1"), entry("enc"), entry("enc.part0")})
                           .logicalFiles();
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0].name, "b");
    EXPECT_EQ(names(files[0]), (QStringList{"b.part0", "b.part1"}));
    EXPECT_EQ(files[1].name, "a.bin");
    EXPECT_EQ(names(files[2]), (QStringList{"x.tar.gz.part0", "x.tar.gz.part1", "x.tar.gz.part002"}));
    EXPECT_EQ(files[3].name, "a.part1");
    EXPECT_EQ(files[4].name, "c.PART1");  // upper case is no part name
    // An unnumbered entry counts as part 0 and keeps its manifest place among equals.
    EXPECT_EQ(names(files[5]), (QStringList{"enc", "enc.part0"}));
}

TEST(ModelMetadataTest, SplitAndContiguousTable) {
    struct Case {
        std::vector<const char*> parts;
        bool split;
        bool contiguous;
    };
    const Case cases[] = {
        {{"x"}, false, true},
        {{"x.part0"}, true, true},
        {{"x.part3"}, true, false},
        {{"x.part1", "x.part2"}, true, false},
        {{"x.part0", "x.part1", "x.part3"}, true, false},
        {{"x.part2", "x.part0", "x.part1"}, true, true},
        {{"x.part00", "x.part001"}, true, true},
        {{"x.part99999999999999999999"}, false, true},  // overflows: grouped under x, but no part number
    };
    for (const auto& c : cases) {
        std::vector<ModelMetadata::FileEntry> entries;
        for (const char* p : c.parts) entries.push_back(entry(p));
        const auto files = manifest(entries).logicalFiles();
        ASSERT_EQ(files.size(), 1u) << c.parts.front();
        EXPECT_EQ(files[0].isSplit(), c.split) << c.parts.front();
        EXPECT_EQ(files[0].isContiguous(), c.contiguous) << c.parts.front();
    }
    EXPECT_FALSE(ModelMetadata::LogicalFile{}.isContiguous());
    EXPECT_FALSE(ModelMetadata::LogicalFile{}.isSplit());
}

TEST(ModelMetadataTest, ContentIDAndSizeOfLogicalFiles) {
    const auto split = manifest({entry("b.part1", 5, "BB"), entry("b.part0", 7, "Aa")}).logicalFiles().front();
    EXPECT_EQ(split.contentID(), "aa+bb");
    EXPECT_EQ(split.size(), 12);
    // The first joined entry of a name wins; a joined entry matching no group is ignored.
    const auto joined = manifest({entry("b.part0"), entry("b.part1")},
                                 std::vector{entry("b", 2, "FFEE"), entry("b", 2, "0000"), entry("zzz", 1, "11")})
                            .logicalFiles();
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].contentID(), "ffee");
    EXPECT_EQ(joined[0].joinedSHA256, QString("FFEE"));
    EXPECT_EQ(ModelMetadata::LogicalFile{}.contentID(), "");
}

TEST(ModelMetadataTest, VersionOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},          {"1.9", "1.10", false}, {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false},
        {"V2.0", "1.9.9", true},        {"v4", "4", false},     {"4.1", "v4", true},     {"1.2.3-beta", "1.2", false},
        {"1.2.3-beta", "1.2.0", false}, {"2..1", "2.1", false}, {"", "0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isNewerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(ModelMetadataTest, UnsafeNamesAreFoundInFilesLogicalFilesAndVersion) {
    for (const char* bad : {"", ".hidden", "a..b", "a/b", "a\\b", "a:b", "a\nb"})
        EXPECT_FALSE(isSafeFileName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(isSafeFileName("Encoder.mlmodelc.tar.gz.part01"));
    EXPECT_EQ(manifest({entry("ok"), entry("../x")}).firstUnsafeName(), QString("../x"));
    auto badVersion = manifest({entry("ok")});
    badVersion.version = "../v4";
    EXPECT_EQ(badVersion.firstUnsafeName(), QString("../v4"));
    EXPECT_EQ(manifest({entry("ok"), entry("fine.part0")}).firstUnsafeName(), std::nullopt);
}

TEST(ModelDownloadConfigurationTest, AddressesAndTheirRefusals) {
    ModelDownloadConfiguration configuration(QStringLiteral("https://models.example.com/store"), QStringLiteral("v4"),
                                             std::make_shared<InMemoryModelInstallStore>(), nullptr);
    EXPECT_EQ(configuration.metadataURL().toString(), "https://models.example.com/store/v4/metadata.json");
    configuration.baseURL = QStringLiteral("https://models.example.com/store/");
    EXPECT_EQ(configuration.url("v4", "a").toString(), "https://models.example.com/store//v4/a");

    auto message = [&](const QString& base, const QString& version) -> QString {
        configuration.baseURL = base;
        try {
            configuration.url(version, QStringLiteral("metadata.json"));
        } catch (const ModelDownloadError& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(message("https://m.example.com", "v 4"),
              "Invalid URL construction: https://m.example.com/v 4/metadata.json");
    EXPECT_TRUE(message("http://m.example.com", "v4").startsWith("Invalid URL construction: http://m.example.com/v4"));
    EXPECT_EQ(message("http://127.0.0.1:8080", "v4"), "no error");
    EXPECT_EQ(message("http://localhost:8080", "v4"), "no error");
    EXPECT_TRUE(message("", "v4").startsWith("Failed to download metadata.json: no model server is configured"));
}

TEST(ModelDownloadConfigurationTest, ErrorsCompareByCaseAndPayload) {
    EXPECT_EQ(ModelDownloadError::checksumMismatch("a"), ModelDownloadError::checksumMismatch("a"));
    EXPECT_FALSE(ModelDownloadError::checksumMismatch("a") == ModelDownloadError::checksumMismatch("b"));
    EXPECT_FALSE(ModelDownloadError::checksumMismatch("a") == ModelDownloadError::downloadFailed("a"));
    EXPECT_EQ(ModelDownloadError::checksumMismatch("a").message(), "Checksum verification failed for a");
    EXPECT_EQ(ModelDownloadError::metadataFetchFailed().message(), "Failed to fetch model metadata");
}
