#pragma once

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {

// What the tail watches: read repeatedly while the source's audio thread keeps updating it,
// so every property must be safe to read from any thread.
class DictationTailSource {
public:
    virtual ~DictationTailSource() = default;
    virtual float level() const = 0;
    // Continuous-clock instant since which the level stayed quiet; none while it is loud.
    virtual std::optional<Duration> quietStart() const = 0;
    virtual std::int64_t sampleCount() const = 0;
};

enum class DictationTailEnd { alreadyQuiet, quietRun, ceiling, cancelled };
QString toString(DictationTailEnd end);
std::optional<DictationTailEnd> dictationTailEndFromString(const QString& raw);

// How long to keep recording after the dictation key is released.
namespace DictationTail {
using namespace std::chrono_literals;
constexpr Duration ceiling = 500ms;
constexpr Duration pollInterval = 20ms;
constexpr Duration quietRun = 150ms;
constexpr float quietLevel = 0.15f;
constexpr Duration inFlightPoll = 2ms;
constexpr Duration inFlightCeiling = 80ms;

QCoro::Task<DictationTailEnd> wait(const DictationTailSource& source, Duration releasedAt,
                                   std::optional<std::int64_t> samplesAtRelease, CancellationToken token = {},
                                   Clock& clock = Clock::system());

// The same with the clock and sleep supplied. `sleep` returns early, without an error, on cancellation.
QCoro::Task<DictationTailEnd> wait(const DictationTailSource& source, Duration releasedAt,
                                   std::optional<std::int64_t> samplesAtRelease, std::function<Duration()> now,
                                   std::function<QCoro::Task<>(Duration)> sleep, std::function<bool()> isCancelled);
}  // namespace DictationTail

}  // namespace tessaline
