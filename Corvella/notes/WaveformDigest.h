#pragma once

#include <QJsonObject>
#include <QList>
#include <span>

namespace corvella {

// The loudness of an audio file in 64 equal slices of time; `heard` leading slices are complete.
struct WaveformDigest {
    static constexpr int sliceCount = 64;

    QList<float> levels = QList<float>(sliceCount, 0.0f);
    qint64 heard = 0;

    static WaveformDigest empty() { return {}; }
    // One decoded chunk and the fraction of the file decoding has reached with it.
    void add(std::span<const float> samples, double fraction);
    // Pads the incomplete slices with the last complete one.
    void finish();
    // Levels scaled to 0…1 by the loudest complete slice, square-rooted to lift quiet passages.
    QList<float> displayLevels() const;

    static WaveformDigest fromJson(const QJsonObject& o);
    bool operator==(const WaveformDigest&) const = default;
};
QJsonObject toJson(const WaveformDigest& d);

}  // namespace corvella
