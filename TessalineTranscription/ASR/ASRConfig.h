#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessaline {

// Recogniser generations; both share the Parakeet TDT vocabulary layout.
enum class AsrModelVersion { v3, ultra };

namespace AsrModelVersions {
inline constexpr std::array<AsrModelVersion, 2> allCases{AsrModelVersion::v3, AsrModelVersion::ultra};
inline constexpr AsrModelVersion defaultVersion = AsrModelVersion::ultra;
QString folderName(AsrModelVersion version);
inline constexpr int64_t blankId(AsrModelVersion) {
    return 8192;
}
inline constexpr bool isV3Family(AsrModelVersion) {
    return true;
}
}  // namespace AsrModelVersions

struct TdtConfig {
    int64_t maxSymbolsPerStep = 10;
    std::vector<int64_t> durationBins{0, 1, 2, 3, 4};
    int64_t blankId = 8192;
    int64_t maxTokensPerChunk = 150;
    int64_t consecutiveBlankLimit = 5;

    TdtConfig() = default;
    TdtConfig(int64_t maxSymbols, std::vector<int64_t> bins, int64_t blank, int64_t maxTokens, int64_t blankLimit)
        : maxSymbolsPerStep(maxSymbols),
          durationBins(std::move(bins)),
          blankId(blank),
          maxTokensPerChunk(maxTokens),
          consecutiveBlankLimit(blankLimit) {}
    explicit TdtConfig(AsrModelVersion) {}

    static const TdtConfig& defaultConfig();
    bool operator==(const TdtConfig&) const = default;
};

struct ASRConfig {
    int64_t sampleRate = 16000;
    TdtConfig tdtConfig;
    AsrModelVersion modelVersion = AsrModelVersion::ultra;

    ASRConfig() = default;
    ASRConfig(int64_t rate, std::optional<TdtConfig> tdt, AsrModelVersion version)
        : sampleRate(rate), tdtConfig(tdt.value_or(TdtConfig())), modelVersion(version) {}

    static const ASRConfig& defaultConfig();
    bool operator==(const ASRConfig&) const = default;
};

}  // namespace tessaline
