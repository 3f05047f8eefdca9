#include "TessalineTranscription/ASR/ASRResult.h"

#include "TessalineTranscription/ASR/ASRError.h"

#include <QJsonArray>

namespace tessaline {
namespace {

QJsonValue required(const QJsonObject& object, const char* key, QJsonValue::Type type) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.type() != type)
        throw DecodingError(QStringLiteral("missing or mistyped key \"%1\"").arg(QLatin1String(key)));
    return value;
}

}  // namespace

QJsonObject toJson(const TokenTiming& timing) {
    return QJsonObject{{QStringLiteral("token"), timing.token},
                       {QStringLiteral("tokenId"), static_cast<qint64>(timing.tokenId)},
                       {QStringLiteral("startTime"), timing.startTime},
                       {QStringLiteral("endTime"), timing.endTime},
                       {QStringLiteral("confidence"), static_cast<double>(timing.confidence)}};
}

TokenTiming TokenTiming::fromJson(const QJsonObject& object) {
    TokenTiming t;
    t.token = required(object, "token", QJsonValue::String).toString();
    t.tokenId = static_cast<int64_t>(required(object, "tokenId", QJsonValue::Double).toInteger());
    t.startTime = required(object, "startTime", QJsonValue::Double).toDouble();
    t.endTime = required(object, "endTime", QJsonValue::Double).toDouble();
    t.confidence = static_cast<float>(required(object, "confidence", QJsonValue::Double).toDouble());
    return t;
}

QJsonObject toJson(const ASRResult& result) {
    QJsonObject object{{QStringLiteral("text"), result.text},
                       {QStringLiteral("confidence"), static_cast<double>(result.confidence)},
                       {QStringLiteral("duration"), result.duration},
                       {QStringLiteral("processingTime"), result.processingTime}};
    if (result.tokenTimings) {
        QJsonArray timings;
        for (const auto& t : *result.tokenTimings) timings.append(toJson(t));
        object.insert(QStringLiteral("tokenTimings"), timings);
    }
    return object;
}

ASRResult ASRResult::fromJson(const QJsonObject& object) {
    ASRResult r;
    r.text = required(object, "text", QJsonValue::String).toString();
    r.confidence = static_cast<float>(required(object, "confidence", QJsonValue::Double).toDouble());
    r.duration = required(object, "duration", QJsonValue::Double).toDouble();
    r.processingTime = required(object, "processingTime", QJsonValue::Double).toDouble();
    const QJsonValue timings = object.value(QStringLiteral("tokenTimings"));
    if (!timings.isUndefined() && !timings.isNull()) {
        if (!timings.isArray()) throw DecodingError(QStringLiteral("mistyped key \"tokenTimings\""));
        std::vector<TokenTiming> list;
        for (const auto& v : timings.toArray()) {
            if (!v.isObject()) throw DecodingError(QStringLiteral("mistyped token timing"));
            list.push_back(TokenTiming::fromJson(v.toObject()));
        }
        r.tokenTimings = std::move(list);
    }
    return r;
}

}  // namespace tessaline
