#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessaline {

struct TokenTiming {
    QString token;  // piece with every U+2581 replaced by a space
    int64_t tokenId = 0;
    double startTime = 0;
    double endTime = 0;
    float confidence = 0;

    bool operator==(const TokenTiming&) const = default;
    static TokenTiming fromJson(const QJsonObject& object);  // throws DecodingError
};
QJsonObject toJson(const TokenTiming& timing);

struct ASRResult {
    QString text;
    float confidence = 0;
    double duration = 0;
    double processingTime = 0;
    std::optional<std::vector<TokenTiming>> tokenTimings;

    bool operator==(const ASRResult&) const = default;
    static ASRResult fromJson(const QJsonObject& object);  // throws DecodingError
};
QJsonObject toJson(const ASRResult& result);

}  // namespace tessaline
