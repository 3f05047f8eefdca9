#pragma once

#include "TessalineUtils/Error.h"

#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tessaline {
class Preferences;
}

namespace corvella {

// Free space where working recordings are written, and the error a start fails with when too
// little is left.
namespace StorageFloor {

class Failure : public ErrorOf<Failure, int> {
public:
    static Failure notEnoughSpace(std::int64_t available, std::int64_t needed);
    std::int64_t available() const { return available_; }
    std::int64_t needed() const { return needed_; }
    bool operator==(const Failure& other) const { return available_ == other.available_ && needed_ == other.needed_; }

private:
    Failure(QString message, std::int64_t available, std::int64_t needed);
    std::int64_t available_;
    std::int64_t needed_;
};

// Bytes available on the volume of `folder`, measured through its nearest existing ancestor; none
// when that cannot be read.
std::optional<std::int64_t> freeBytes(const QString& folder);

inline constexpr std::int64_t neededToStart = 200'000'000;
inline constexpr std::int64_t neededToGoOn = 50'000'000;

}  // namespace StorageFloor

// The user's longest recording, stored under "notetaker_maximum_minutes" as a case name.
enum class NotetakerLimit { oneHour, twoHours, fourHours, none };

namespace NotetakerLimits {
QString rawValue(NotetakerLimit limit);
std::optional<NotetakerLimit> fromRaw(const QString& text);
QString title(NotetakerLimit limit);
// Two hours when nothing (or nothing known) is stored.
NotetakerLimit current(const tessaline::Preferences& prefs);
// Seconds, or none for no limit.
std::optional<double> seconds(NotetakerLimit limit);
}  // namespace NotetakerLimits

// The bounded hand-over of 16 kHz samples from the capture thread to the pump: at most 300 s; the
// oldest samples leave first and are counted.
class SampleQueue {
public:
    static constexpr std::size_t capacity = 4'800'000;

    void append(const float* samples, std::size_t count);
    struct Drained {
        std::vector<float> samples;
        std::int64_t droppedSinceTake = 0;
    };
    Drained drain();
    std::int64_t dropped() const;

private:
    mutable std::mutex lock_;
    std::vector<float> samples_;
    std::int64_t dropped_ = 0;
    std::int64_t droppedSinceTake_ = 0;
};

// The stop-to-transcript latency line.
struct StopLatency {
    double recordedSeconds = 0;
    std::chrono::nanoseconds tailWindow{};
    std::chrono::nanoseconds save{};
    std::chrono::nanoseconds stopToTranscript{};
    std::optional<std::chrono::nanoseconds> compress;
    std::int64_t droppedSamples = 0;
};
QString stopToTranscriptLine(const StopLatency& latency);
void logStopToTranscript(const StopLatency& latency);

}  // namespace corvella
