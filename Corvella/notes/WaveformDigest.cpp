#include "Corvella/notes/WaveformDigest.h"

#include "Corvella/notes/RecordCoders.h"

#include <algorithm>
#include <cmath>

namespace corvella {

void WaveformDigest::add(std::span<const float> samples, double fraction) {
    if (!std::isfinite(fraction)) return;
    float sum = 0;
    for (float s : samples) sum += s * s;
    const float level = samples.empty() ? 0.0f : std::sqrt(sum / static_cast<float>(samples.size()));
    const double scaled = std::trunc(fraction * sliceCount);
    auto raise = [&](qint64 from, qint64 to) {
        for (qint64 k = from; k <= to; ++k) levels[k] = std::max(levels[k], level);
    };
    if (scaled < 0) {
        if (heard > 0) return;
        levels[0] = std::max(levels[0], level);
    } else if (scaled >= sliceCount) {
        if (heard >= sliceCount) return;
        raise(heard, sliceCount - 1);
        heard = sliceCount;
    } else {
        const auto target = static_cast<qint64>(scaled);
        if (target < heard) return;
        raise(heard, target);
        heard = target;
    }
}

void WaveformDigest::finish() {
    if (heard < 1 || heard >= sliceCount) return;
    const float last = levels[heard - 1];
    for (qint64 k = heard; k < sliceCount; ++k) levels[k] = last;
    heard = sliceCount;
}

QList<float> WaveformDigest::displayLevels() const {
    float loudest = 0;
    const qint64 complete = std::clamp<qint64>(heard, 0, levels.size());
    for (qint64 k = 0; k < complete; ++k) loudest = std::max(loudest, levels[k]);
    if (complete == 0 || loudest <= 0.001f) return QList<float>(sliceCount, 0.0f);
    QList<float> out;
    out.reserve(levels.size());
    for (float l : levels) out.append(std::sqrt(std::min(l / loudest, 1.0f)));
    return out;
}

WaveformDigest WaveformDigest::fromJson(const QJsonObject& o) {
    using namespace RecordFields;
    WaveformDigest d;
    d.levels.clear();
    for (const QJsonValue& v : requiredArray(o, QStringLiteral("levels"))) {
        if (!v.isDouble()) throw RecordDecodingError(QStringLiteral("\"levels\": expected numbers"));
        d.levels.append(static_cast<float>(v.toDouble()));
    }
    d.heard = requiredInteger(o, QStringLiteral("heard"));
    return d;
}

QJsonObject toJson(const WaveformDigest& d) {
    QJsonArray levels;
    for (float l : d.levels) levels.append(static_cast<double>(l));
    return {{QStringLiteral("levels"), levels}, {QStringLiteral("heard"), d.heard}};
}

}  // namespace corvella
